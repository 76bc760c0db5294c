// SHA-256 fed incrementally, so a download can be hashed as it streams. On x86 processors with the
// SHA extensions the blocks are compressed by those instructions; everywhere else, and as the
// reference in tests, by portable code. The choice is made at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string_view>

#include "plinth/data.hpp"
#include "plinth/result.hpp"

namespace plinth {

class Sha256 {
public:
    enum class Path { portable, accelerated };

    // The fastest path this processor offers.
    Sha256();
    // A chosen path; accelerated falls back to portable on a processor without the SHA extensions.
    explicit Sha256(Path path);

    static bool accelerated_available();
    Path path() const { return path_; }

    // Always takes all of the bytes.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view bytes);
    void write(const Data& data) { write(data.bytes()); }

    // Reads the stream or the file descriptor to its end into the hash; answers the number of
    // bytes read, or the failure of the read (what was read before it stays written).
    Result<std::uint64_t> write_all(std::istream& in);
    Result<std::uint64_t> write_all(int fd);

    // The 32-byte digest of everything written so far. The running state is left as it is, so
    // more may be written and finalized again.
    Data finalize() const;

private:
    using Compress = void (*)(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t fill_ = 0;
    std::uint64_t blocks_ = 0;
    Path path_;
    Compress compress_;
};

}  // namespace plinth
