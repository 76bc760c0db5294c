#include "plinth/utf8.hpp"

namespace plinth {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes of a valid sequence start at `at`; 0 when none does. Where it fails, `taken` is
// the length of the longest start of a valid sequence, which is replaced as one.
std::size_t valid_length(std::string_view s, std::size_t at, std::size_t& taken) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    taken = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= s.size()) return 0;
        unsigned char b = byte(at + i);
        bool fits = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!fits) return 0;
        taken = i + 1;
    }
    return length;
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t taken;
        std::size_t length = valid_length(bytes, at, taken);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t taken;
        std::size_t length = valid_length(bytes, at, taken);
        if (length > 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text.append(replacement);
            at += taken;
        }
    }
    return text;
}

}  // namespace plinth
