// Hashes 1 GiB held in memory with both paths of Sha256 and sets their throughput beside OpenSSL's
// SHA-256 (EVP) and the sha256sum program on the same machine. Not a test: it prints figures.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "plinth/sha256.hpp"
#include "plinth/size.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Rounds per contender. Each contender keeps its fastest round, so one slow round caused by
// outside load does not count against it.
constexpr int runs = 5;

// The best throughput seen and the digest from that same round; the digest is later compared
// across contenders.
struct Figure {
    double mib_per_second = 0;
    std::string digest;
};

// hash_once hashes the whole input once and answers the hex digest. best starts at zero speed, so
// the first round always replaces it.
struct Contender {
    const char* name;
    std::function<std::string()> hash_once;
    Figure best;
};

// The contenders take turns, round after round, and each keeps its best round: the machine's
// cores are shared, and taking turns spreads a neighbour's burst of work over all of them alike.
void measure(std::size_t bytes, std::vector<Contender*> contenders) {
    for (int round = 0; round < runs; ++round) {
        for (Contender* contender : contenders) {
            const auto start = Clock::now();
            std::string digest = contender->hash_once();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            // Speed in MiB per second; size_units::mb is 1024 * 1024, so 1 GiB hashed in 0.5 s
            // gives 2048.
            const double speed = double(bytes) / double(plinth::size_units::mb) / seconds;
            if (speed > contender->best.mib_per_second) contender->best = {speed, std::move(digest)};
        }
    }
}

// Builds a new Sha256 on each call, so every round hashes from the initial state; the vector
// converts to a span for write.
std::string plinth_digest(const std::vector<std::uint8_t>& buffer, plinth::Sha256::Path path) {
    plinth::Sha256 hash(path);
    hash.write(buffer);
    return hash.finalize().base16();
}

// The context is created and freed inside each call, so its setup is timed along with the hashing.
std::string openssl_digest(const std::vector<std::uint8_t>& buffer) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, buffer.data(), buffer.size());
    EVP_DigestFinal_ex(context, digest, &size);
    EVP_MD_CTX_free(context);
    return plinth::bytes_to_base16(std::span(digest, size));
}

// sha256sum prints the 64 hex digits first on its line, so the first 64 characters are taken as
// the digest. The failure texts can never equal a digest, so they make the final check print
// DIFFER.
std::string sha256sum_digest(const std::string& path) {
    const std::string command = "sha256sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "sha256sum did not start";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line, 64) : "sha256sum printed nothing";
}

}  // namespace

int main() {
    const std::size_t size = plinth::size_units::gb;
    std::vector<std::uint8_t> buffer(size);
    // Fills the buffer with varied bytes by repeated shift-and-xor of a 64-bit state, eight bytes
    // per step, low byte first. size is a multiple of 8, so i + b stays in range.
    std::uint64_t state = 0x9e3779b97f4a7c15;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (int b = 0; b < 8; ++b) buffer[i + b] = static_cast<std::uint8_t>(state >> (8 * b));
    }

    // sha256sum reads a file; on tmpfs the file's pages are memory, so it too hashes from memory.
    const char* shm = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // mkstemp replaces the X characters in the string's own buffer, so afterwards path holds the
    // real file name that sha256sum and unlink use.
    std::string path = std::string(shm) + "/plinth-bench-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0 || ::write(fd, buffer.data(), size) != ssize_t(size)) {
        std::perror("writing the file for sha256sum");
        return 1;
    }
    ::close(fd);

    using Path = plinth::Sha256::Path;
    const bool has_accelerated = plinth::Sha256::accelerated_available();
    Contender openssl{"OpenSSL EVP", [&] { return openssl_digest(buffer); }, {}};
    Contender sha256sum{"sha256sum", [&] { return sha256sum_digest(path); }, {}};
    Contender accelerated{"plinth accelerated", [&] { return plinth_digest(buffer, Path::accelerated); }, {}};
    Contender portable{"plinth portable", [&] { return plinth_digest(buffer, Path::portable); }, {}};
    // The accelerated contender joins only when the processor supports it. Otherwise it is never
    // measured, its best speed stays zero, and the report below names it as unavailable.
    std::vector<Contender*> contenders = {&openssl, &sha256sum, &portable};
    if (has_accelerated) contenders.push_back(&accelerated);
    measure(size, contenders);
    ::unlink(path.c_str());

    std::printf("SHA-256 of 1 GiB in memory, best of %d rounds\n", runs);
    // The other implementations are printed first, since each plinth line below is given as a
    // ratio of their best speeds.
    for (const Contender* peer : {&openssl, &sha256sum}) {
        std::printf("  %-20s %7.0f MiB/s  %s\n", peer->name, peer->best.mib_per_second, peer->best.digest.c_str());
    }
    for (const Contender* ours : {&accelerated, &portable}) {
        if (ours == &accelerated && !has_accelerated) {
            std::printf("  %-20s this processor has no SHA extensions\n", ours->name);
            continue;
        }
        std::printf("  %-20s %7.0f MiB/s  %s  %.2f of OpenSSL, %.2f of sha256sum\n", ours->name,
                    ours->best.mib_per_second, ours->best.digest.c_str(),
                    ours->best.mib_per_second / openssl.best.mib_per_second,
                    ours->best.mib_per_second / sha256sum.best.mib_per_second);
    }

    // Exit status 1 when any measured digest differs from OpenSSL's. The accelerated contender is
    // checked only when it was added to contenders.
    bool agree = true;
    for (const Contender* contender : contenders) agree = agree && contender->best.digest == openssl.best.digest;
    std::printf("digests %s\n", agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
}
