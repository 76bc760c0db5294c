/*
 * Compresses 64-byte blocks into the eight SHA-256 chaining words with plain integer code. Each
 * block's sixteen big-endian words seed a message schedule. Sixty-four rounds mix that schedule
 * and round_constants into working copies of the state, and the results are then added back into
 * state. The working words stay in locals across blocks, because after each block they equal the
 * updated state. round_constants is shared with the accelerated code, which reads it four entries
 * at a time.
 */
#include <bit>

#include "sha256_compress.hpp"

namespace plinth::sha256_compress {

// Indexed by round number, 0 to 63. Both compress functions read this table, so any edit changes
// both paths alike and the tests against known digests would catch it.
const std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

// Block words are big-endian whatever the host's byte order, so loading byte by byte gives the
// same words on any machine.
inline std::uint32_t load_big_endian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline std::uint32_t big_sigma0(std::uint32_t x) {
    return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
inline std::uint32_t big_sigma1(std::uint32_t x) {
    return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
inline std::uint32_t small_sigma0(std::uint32_t x) {
    return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
inline std::uint32_t small_sigma1(std::uint32_t x) {
    return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}
// Bitwise choice: where e has a 1 take f's bit, else g's. The form g ^ (e & (f ^ g)) gets this
// with three operations instead of the four in (e & f) ^ (~e & g).
inline std::uint32_t choose(std::uint32_t e, std::uint32_t f, std::uint32_t g) {
    return g ^ (e & (f ^ g));
}
// Each result bit is 1 when at least two of a, b and c have it. a & b covers the case where a and
// b both do; c & (a | b) covers c together with either of them.
inline std::uint32_t majority(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (a & b) | (c & (a | b));
}

// One round. Instead of moving eight words per round, the callers rotate the names of the
// arguments, so only d and h change.
#define PLINTH_SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)                                 \
    do {                                                                                   \
        const std::uint32_t t1 = h + big_sigma1(e) + choose(e, f, g) + (k) + (w);          \
        d += t1;                                                                           \
        h = t1 + big_sigma0(a) + majority(a, b, c);                                        \
    } while (0)

// The message schedule kept in a 16-word ring: word i + 16 replaces word i.
#define PLINTH_SHA256_NEXT(w, i)                                                           \
    (w[(i) & 15] += small_sigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] +                \
                    small_sigma0(w[((i) + 1) & 15]))

}  // namespace

void portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[16];
        // w holds only the last 16 schedule words; the later 48 overwrite it in place.
        for (int i = 0; i < 16; ++i) w[i] = load_big_endian(blocks + 4 * i);

        const std::uint32_t* k = round_constants;
        // Rounds 0 to 15 use the block's words directly. Rotating the argument names one place per
        // round returns them to their starting order after eight rounds, so each loop pass runs
        // eight rounds.
        for (int i = 0; i < 16; i += 8) {
            PLINTH_SHA256_ROUND(a, b, c, d, e, f, g, h, k[i + 0], w[i + 0]);
            PLINTH_SHA256_ROUND(h, a, b, c, d, e, f, g, k[i + 1], w[i + 1]);
            PLINTH_SHA256_ROUND(g, h, a, b, c, d, e, f, k[i + 2], w[i + 2]);
            PLINTH_SHA256_ROUND(f, g, h, a, b, c, d, e, k[i + 3], w[i + 3]);
            PLINTH_SHA256_ROUND(e, f, g, h, a, b, c, d, k[i + 4], w[i + 4]);
            PLINTH_SHA256_ROUND(d, e, f, g, h, a, b, c, k[i + 5], w[i + 5]);
            PLINTH_SHA256_ROUND(c, d, e, f, g, h, a, b, k[i + 6], w[i + 6]);
            PLINTH_SHA256_ROUND(b, c, d, e, f, g, h, a, k[i + 7], w[i + 7]);
        }
        // From round 16 on, PLINTH_SHA256_NEXT computes word i into slot i & 15 just before it is
        // used. For i = 16 it adds sigma1 of slot 14, slot 9 and sigma0 of slot 1 to slot 0, that
        // is words 14, 9, 1 and 0.
        for (int i = 16; i < 64; i += 8) {
            PLINTH_SHA256_ROUND(a, b, c, d, e, f, g, h, k[i + 0], PLINTH_SHA256_NEXT(w, i + 0));
            PLINTH_SHA256_ROUND(h, a, b, c, d, e, f, g, k[i + 1], PLINTH_SHA256_NEXT(w, i + 1));
            PLINTH_SHA256_ROUND(g, h, a, b, c, d, e, f, k[i + 2], PLINTH_SHA256_NEXT(w, i + 2));
            PLINTH_SHA256_ROUND(f, g, h, a, b, c, d, e, k[i + 3], PLINTH_SHA256_NEXT(w, i + 3));
            PLINTH_SHA256_ROUND(e, f, g, h, a, b, c, d, k[i + 4], PLINTH_SHA256_NEXT(w, i + 4));
            PLINTH_SHA256_ROUND(d, e, f, g, h, a, b, c, k[i + 5], PLINTH_SHA256_NEXT(w, i + 5));
            PLINTH_SHA256_ROUND(c, d, e, f, g, h, a, b, k[i + 6], PLINTH_SHA256_NEXT(w, i + 6));
            PLINTH_SHA256_ROUND(b, c, d, e, f, g, h, a, k[i + 7], PLINTH_SHA256_NEXT(w, i + 7));
        }

        // Adds the working words into state and carries the sums forward, so the next block starts
        // from the updated chaining words.
        a = state[0] += a;
        b = state[1] += b;
        c = state[2] += c;
        d = state[3] += d;
        e = state[4] += e;
        f = state[5] += f;
        g = state[6] += g;
        h = state[7] += h;
    }
}

#undef PLINTH_SHA256_ROUND
#undef PLINTH_SHA256_NEXT

}  // namespace plinth::sha256_compress
