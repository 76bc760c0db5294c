/*
 * Runs SHA-256 over bytes that arrive in pieces of any size. write gathers them into 64-byte
 * blocks in block_ and hands each full block to the compress function the constructor picked. It
 * counts those blocks in blocks_ so that finalize can append the message length. finalize pads a
 * copy of the state, so the object can keep taking bytes afterwards. Both write_all readers loop a
 * 64 KiB chunk through write until the input ends.
 */
#include "plinth/sha256.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "sha256_compress.hpp"

namespace plinth {
namespace {

constexpr std::array<std::uint32_t, 8> initial_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                        0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                        0x1f83d9ab, 0x5be0cd19};

// Asked once: the answer cannot change while the process runs.
bool accelerated_here() {
    // A function-local static, so the processor is queried on the first call only, and C++ makes
    // that first initialization thread-safe.
    static const bool available = sha256_compress::accelerated_available();
    return available;
}

constexpr std::size_t read_chunk = 64 * 1024;

}  // namespace

bool Sha256::accelerated_available() { return accelerated_here(); }

// Asking for accelerated leaves the choice to the constructor's fallback, so the default is the
// fastest path this processor has.
Sha256::Sha256() : Sha256(Path::accelerated) {}

Sha256::Sha256(Path path) : state_(initial_state) {
    if (path == Path::accelerated && accelerated_here()) {
        path_ = Path::accelerated;
        compress_ = sha256_compress::accelerated;
    } else {
        path_ = Path::portable;
        compress_ = sha256_compress::portable;
    }
}

void Sha256::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    // Bytes left over from an earlier write are topped up first. For example, with fill_ at 60 a
    // 10-byte write takes 4, compresses the block and leaves 6 for the steps below. A write too
    // short to complete the block only raises fill_ and returns.
    if (fill_ > 0) {
        const std::size_t taken = std::min(left, block_.size() - fill_);
        std::memcpy(block_.data() + fill_, next, taken);
        fill_ += taken;
        next += taken;
        left -= taken;
        if (fill_ < block_.size()) return;
        compress_(state_.data(), block_.data(), 1);
        ++blocks_;
        fill_ = 0;
    }
    // Whole blocks go straight from the input, without a copy through the buffer.
    const std::size_t whole = left / 64;
    if (whole > 0) {
        compress_(state_.data(), next, whole);
        blocks_ += whole;
        next += whole * 64;
        left -= whole * 64;
    }
    // The remainder, fewer than 64 bytes, starts a fresh buffer; fill_ is 0 at this point, either
    // from the start or just after the block above was compressed.
    if (left > 0) {
        std::memcpy(block_.data(), next, left);
        fill_ = left;
    }
}

void Sha256::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::uint64_t> Sha256::write_all(std::istream& in) {
    std::vector<char> chunk(read_chunk);
    std::uint64_t total = 0;
    // A short last read sets eof and fail, but gcount still reports the bytes it got, so they are
    // hashed before the loop ends; only bad() counts as a failure.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        write(std::string_view(chunk.data(), got));
        total += got;
    }
    if (in.bad()) return fail("sha256: reading the stream failed after " + std::to_string(total) + " bytes");
    return total;
}

Result<std::uint64_t> Sha256::write_all(int fd) {
    std::vector<std::uint8_t> chunk(read_chunk);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A read of 0 bytes is end of file, the only way this loop ends without an error.
        if (got == 0) return total;
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        write(std::span(chunk.data(), static_cast<std::size_t>(got)));
        total += static_cast<std::uint64_t>(got);
    }
}

Data Sha256::finalize() const {
    std::array<std::uint32_t, 8> state = state_;
    std::array<std::uint8_t, 128> tail{};
    std::memcpy(tail.data(), block_.data(), fill_);
    // The 0x80 byte always fits, because fill_ is at most 63 here.
    tail[fill_] = 0x80;
    // The length takes the last 8 bytes; with fewer than 8 left after the 0x80, a second block.
    const std::size_t tail_size = fill_ + 1 + 8 <= 64 ? 64 : 128;
    // The message length in bits, written big-endian into the last 8 bytes. For 3 bytes, fill_ is
    // 3 and 3 + 1 + 8 = 12 <= 64, so one block is used and 24 lands in bytes 56 to 63.
    const std::uint64_t bits = (blocks_ * 64 + fill_) * 8;
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress_(state.data(), tail.data(), tail_size / 64);

    // Each chaining word goes out big-endian, a to h, giving the 32-byte digest.
    std::vector<std::uint8_t> digest(32);
    for (std::size_t i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return Data::adopt(std::move(digest));
}

}  // namespace plinth
