// Turning one raw input line into the text the command loop parses: the host and the page write
// UTF-8, but nothing guarantees it, so a stray byte must never make a line unreadable.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The cleaned line as code points (for counting characters) and as UTF-8 (for the JSON parser).
struct LineText {
    std::u32string code_points;
    std::string utf8;
};

// Drops one byte order mark at the start, replaces every invalid UTF-8 sequence with U+FFFD
// (one replacement per maximal invalid subpart, the Unicode recommendation) and strips white
// space at both ends, so a carriage return before the line feed does no harm.
LineText clean_line(std::string_view raw);

// The first `count` characters (not bytes) of a line, as UTF-8.
std::string first_characters(const std::u32string& code_points, std::size_t count);

std::string to_utf8(std::u32string_view code_points);

bool is_white_space(char32_t c);

}  // namespace engine
