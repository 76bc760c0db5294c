// The two ways of compressing whole 64-byte blocks into the eight chaining words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plinth::sha256_compress {

extern const std::uint32_t round_constants[64];

void portable(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

// True when the processor has the SHA extensions and the SSE levels that the accelerated code uses.
bool accelerated_available();
void accelerated(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count);

}  // namespace plinth::sha256_compress
