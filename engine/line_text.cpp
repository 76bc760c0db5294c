#include "line_text.hpp"

namespace engine {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes UTF-8, answering U+FFFD for each maximal subpart of an ill-formed sequence: a lead byte
// followed by as many valid continuation bytes as fit before the sequence breaks off.
std::u32string decode_lossy(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int needed = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;       // no overlong forms
            else if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;       // no overlong forms
            else if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            out.push_back(replacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < needed; ++k, ++j) {
            if (j >= n) {
                complete = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[j]);
            const unsigned char lo = k == 0 ? low : 0x80;
            const unsigned char hi = k == 0 ? high : 0xBF;
            if (next < lo || next > hi) {
                complete = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(complete ? code : replacement);
        i = j;  // a byte that broke the sequence off starts the next one
    }
    return out;
}

}  // namespace

// The same set of characters that Unicode counts as white space (separators and the ASCII and
// Latin-1 control characters that act as such).
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

LineText clean_line(std::string_view raw) {
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    std::u32string decoded = decode_lossy(raw);
    std::size_t begin = 0, end = decoded.size();
    while (begin < end && is_white_space(decoded[begin])) ++begin;
    while (end > begin && is_white_space(decoded[end - 1])) --end;
    LineText line;
    line.code_points = decoded.substr(begin, end - begin);
    line.utf8 = to_utf8(line.code_points);
    return line;
}

std::string first_characters(const std::u32string& code_points, std::size_t count) {
    return to_utf8(std::u32string_view(code_points).substr(0, count));
}

}  // namespace engine
