// Ticks: the one way the whole system writes a moment, as milliseconds since 1970-01-01T00:00:00.000Z
// (UTC, proleptic Gregorian calendar, no leap seconds), printed through text templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plinth/result.hpp"

namespace plinth {

using Tick = std::uint64_t;

// The last millisecond of 9999-12-31: every tick has a four-digit year.
inline constexpr Tick max_tick = 253402300799999;

// True when the number is a tick, 0 to max_tick.
bool has_tick(std::uint64_t number);

// The tick printed through a template of tokens (YYYY, MMMM, Mmm, MM, DD, Dddd, hh24, h12, mm, ss,
// ttt, AA, ...); every other character is copied as it stands. Callers ask has_tick first: a number
// past the range is a programming error and answers "not a tick: " and the number.
Result<std::string> say_tick(Tick tick, std::string_view format);

// ISO 8601 with milliseconds: 2026-10-22T18:30:05.250Z. Fails as say_tick does.
Result<std::string> tick_to_iso(Tick tick);

}  // namespace plinth
