#pragma once

#include <string>

namespace engine {

// A digest (an info-hash) as the lower-case hexadecimal text the events and session file names use.
template <class Digest>
std::string lower_hex(const Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char byte : digest) {
        const auto b = static_cast<unsigned char>(byte);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace engine
