// Data: an immutable run of bytes over a shared, reference-counted buffer, so that a part of it can
// be handed on without copying. Copies of a Data share the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plinth/result.hpp"

namespace plinth {

// Two lower-case hex digits per byte, the high half first; no bytes give the empty text.
std::string bytes_to_base16(std::span<const std::uint8_t> bytes);

class Data {
public:
    // No bytes.
    Data();

    // Copies the bytes into a new shared buffer.
    static Data from_array(std::span<const std::uint8_t> bytes);
    static Data from_array(std::string_view bytes);
    // Takes the vector over as the shared buffer, without copying its bytes.
    static Data adopt(std::vector<std::uint8_t> bytes);

    std::size_t size() const { return end_ - start_; }
    bool empty() const { return start_ == end_; }
    std::span<const std::uint8_t> bytes() const;
    std::string_view chars() const;

    // The part from start to end (end not included), sharing this buffer. Fails unless
    // start <= end <= size().
    Result<Data> clip_view(std::size_t start, std::size_t end) const;
    // True when both hold their bytes in the same buffer (a clip_view of the other, or a copy).
    bool shares_buffer_with(const Data& other) const { return buffer_ == other.buffer_; }

    std::string base16() const { return bytes_to_base16(bytes()); }

    friend bool operator==(const Data& a, const Data& b);

private:
    Data(std::shared_ptr<const std::vector<std::uint8_t>> buffer, std::size_t start, std::size_t end);

    std::shared_ptr<const std::vector<std::uint8_t>> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace plinth
