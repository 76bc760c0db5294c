// The SHA extensions of x86 processors. Only this file's functions are compiled for them (by the
// target attribute), so the rest of the build runs on any x86-64 processor; callers reach this code
// only after accelerated_available() has said yes.
#include "sha256_compress.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace plinth::sha256_compress {

bool accelerated_available() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = ecx & (1u << 9);
    const bool sse41 = ecx & (1u << 19);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = ebx & (1u << 29);
    return ssse3 && sse41 && sha;
}

// The instructions work on the chaining words arranged as ABEF and CDGH; sha256rnds2 does two
// rounds from the low half of its message operand, so each group of four rounds runs it twice.
// sha256msg1 and sha256msg2 compute the message schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void accelerated(std::uint32_t* state,
                                                             const std::uint8_t* blocks,
                                                             std::size_t count) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i message[4];

#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = message[group & 3];
            if (group < 4) {
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)),
                    byte_swap);
            }
            __m128i words = _mm_add_epi32(
                current,
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(round_constants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            if (group >= 3 && group < 15) {
                // Finish the schedule words of the next group: W[t-7] comes from the two groups
                // just before, then the sigma1 part from this one.
                __m128i& next = message[(group + 1) & 3];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(group + 3) & 3], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            words = _mm_shuffle_epi32(words, 0x0e);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
            if (group >= 1 && group < 13) {
                // Start the schedule words three groups ahead with their sigma0 part.
                __m128i& ahead = message[(group + 3) & 3];
                ahead = _mm_sha256msg1_epu32(ahead, current);
            }
        }

        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace plinth::sha256_compress

#else

namespace plinth::sha256_compress {

bool accelerated_available() { return false; }
void accelerated(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
    portable(state, blocks, count);
}

}  // namespace plinth::sha256_compress

#endif
