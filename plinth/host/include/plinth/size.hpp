// Bytes per binary unit, in which other modules write their size limits (12 * kb, 50 * mb).
#pragma once

#include <cstdint>

namespace plinth::size_units {

inline constexpr std::uint64_t b = 1;
inline constexpr std::uint64_t kb = 1024 * b;
inline constexpr std::uint64_t mb = 1024 * kb;
inline constexpr std::uint64_t gb = 1024 * mb;
inline constexpr std::uint64_t tb = 1024 * gb;
inline constexpr std::uint64_t pb = 1024 * tb;

}  // namespace plinth::size_units
