/*
 * Data is an immutable byte view: a shared const vector plus start and end offsets into it. Copies
 * and clips share one buffer, so a clip stays valid after the Data it came from is gone, while
 * equality and base16 look only at the bytes in view.
 */
#include "plinth/data.hpp"

#include <algorithm>

namespace plinth {

// Each byte becomes two lowercase digits, high nibble first: 0xab gives "ab", and an empty span
// gives "".
std::string bytes_to_base16(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

// Every Data holds a buffer, even an empty one, so that bytes() never has to ask.
Data::Data() : buffer_(std::make_shared<const std::vector<std::uint8_t>>()) {}

Data::Data(std::shared_ptr<const std::vector<std::uint8_t>> buffer, std::size_t start, std::size_t end)
    : buffer_(std::move(buffer)), start_(start), end_(end) {}

Data Data::from_array(std::span<const std::uint8_t> bytes) {
    return adopt(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Data Data::from_array(std::string_view bytes) {
    return from_array(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The vector is moved into the shared buffer, so its bytes stay where they are, and the view
// covers all of them.
Data Data::adopt(std::vector<std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    return Data(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0, size);
}

std::span<const std::uint8_t> Data::bytes() const {
    return std::span(*buffer_).subspan(start_, end_ - start_);
}

std::string_view Data::chars() const {
    const auto part = bytes();
    return std::string_view(reinterpret_cast<const char*>(part.data()), part.size());
}

// Offsets are checked against this view's size, then shifted by start_: taking (1,5) of "abcdef"
// and then (1,3) of that gives "cd".
Result<Data> Data::clip_view(std::size_t start, std::size_t end) const {
    if (start > end || end > size()) {
        return fail("not a clip of " + std::to_string(size()) + " bytes: " + std::to_string(start) +
                    " to " + std::to_string(end));
    }
    return Data(buffer_, start_ + start, start_ + end);
}

bool operator==(const Data& a, const Data& b) {
    const auto x = a.bytes();
    const auto y = b.bytes();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

}  // namespace plinth
