/*
 * Checks clean_line's decoding, byte order mark handling and white-space stripping against
 * expected code points, and that first_characters counts code points rather than bytes.
 */
#include "line_text.hpp"

#include <gtest/gtest.h>

namespace {

struct CleanCase {
    const char* label;
    std::string raw;
    std::u32string expected;
};

TEST(CleanLine, DecodesReplacesAndStrips) {
    // Ill-formed input gives one U+FFFD per maximal subpart: a lead that can never start a
    // sequence, such as C0, or whose first continuation is out of range, is one replacement, and
    // every continuation byte after it is another.
    const CleanCase cases[] = {
        {"plain ASCII", "abc", U"abc"},
        {"spaces, tabs and a carriage return around", " \t abc \r", U"abc"},
        {"Unicode white space around", "\xC2\xA0\xE3\x80\x80" "abc\xE2\x80\xA8", U"abc"},
        {"a byte order mark at the start", "\xEF\xBB\xBF{}", U"{}"},
        {"only a byte order mark", "\xEF\xBB\xBF", U""},
        {"a second byte order mark stays", "\xEF\xBB\xBF\xEF\xBB\xBFx", U"\uFEFFx"},
        {"a byte order mark not at the start stays", "x\xEF\xBB\xBF", U"x\uFEFF"},
        {"two- three- and four-byte sequences", "\xC3\xB8\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00F8\u20AC\U0001F600"},
        {"a lone continuation byte", "a\x80z", U"a\uFFFDz"},
        {"a byte never used in UTF-8", "a\xFFz", U"a\uFFFDz"},
        {"a truncated sequence is one replacement", "a\xE2\x82z", U"a\uFFFDz"},
        {"a truncated sequence at the end", "a\xF0\x9F\x98", U"a\uFFFD"},
        {"an overlong form", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"the byte that breaks a sequence starts the next", "\xE2\x82\xC3\xB8", U"\uFFFD\u00F8"},
        {"a NUL byte is kept", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) {
        const auto line = engine::clean_line(c.raw);
        EXPECT_EQ(line.code_points, c.expected) << c.label;
        // The UTF-8 side is compared with a re-encoding of the expected code points, so both
        // fields of LineText must agree.
        EXPECT_EQ(line.utf8, engine::to_utf8(c.expected)) << c.label;
    }
}

TEST(CleanLine, FirstCharactersCountsCharactersNotBytes) {
    const std::u32string text = U"\u00E9\U0001F600abc";
    // The two characters take two and four bytes, so the result is six bytes long.
    EXPECT_EQ(engine::first_characters(text, 2), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(engine::first_characters(text, 200), engine::to_utf8(text));
}

}  // namespace
