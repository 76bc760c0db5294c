// Lowercase base16, two digits a byte, as the page shows raw answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace net {

inline std::string base16(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

}  // namespace net
