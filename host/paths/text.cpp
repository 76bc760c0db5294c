#include "paths.hpp"

namespace paths {

namespace {

// Length of the valid UTF-8 sequence at `at`, or the length of the broken start that one U+FFFD
// stands for (at least 1), following the "maximal subpart" practice of the Unicode standard.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence next_sequence(const std::string& bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t taken = 1;
    for (; taken < length; ++taken) {
        if (at + taken >= bytes.size()) return {taken, false};
        unsigned char next = byte(at + taken);
        bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!fits) return {taken, false};
    }
    return {length, true};
}

}  // namespace

std::string lossy_text(const fs::path& path) {
    const std::string& bytes = path.native();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        auto sequence = next_sequence(bytes, at);
        if (sequence.valid)
            text.append(bytes, at, sequence.length);
        else
            text.append("\xEF\xBF\xBD");
        at += sequence.length;
    }
    return text;
}

}  // namespace paths
