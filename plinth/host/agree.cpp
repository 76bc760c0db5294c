// Answers one line per input line with the host form's text, so the page form can be run over the
// same inputs and the two compared. Input lines:
//   has <number>              -> true or false
//   tick <tick> <hex>         -> say_tick with the template given as hex of its UTF-8 bytes,
//                                answered as hex of the text (templates may hold any character)
//   iso <tick>                -> tick_to_iso
//   base16 <byte>,<byte>,...  -> bytes_to_base16 of the bytes written in decimal
// A failure answers "error " and its text.
#include <charconv>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plinth/data.hpp"
#include "plinth/time.hpp"

namespace {

std::uint64_t number_of(const std::string& word) {
    std::uint64_t value = 0;
    std::from_chars(word.data(), word.data() + word.size(), value);
    return value;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string answer(const plinth::Result<std::string>& text, bool as_hex) {
    if (!text.ok()) return "error " + text.error();
    return as_hex ? plinth::Data::from_array(*text).base16() : *text;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        if (kind == "has") {
            std::cout << (plinth::has_tick(number_of(first)) ? "true" : "false") << '\n';
        } else if (kind == "tick") {
            std::cout << answer(plinth::say_tick(number_of(first), from_hex(second)), true) << '\n';
        } else if (kind == "iso") {
            std::cout << answer(plinth::tick_to_iso(number_of(first)), false) << '\n';
        } else if (kind == "base16") {
            std::vector<std::uint8_t> bytes;
            std::istringstream list(first);
            for (std::string byte; std::getline(list, byte, ',');) {
                bytes.push_back(static_cast<std::uint8_t>(number_of(byte)));
            }
            std::cout << plinth::bytes_to_base16(bytes) << '\n';
        } else {
            std::cout << "error unknown input: " << line << '\n';
        }
    }
    return 0;
}
