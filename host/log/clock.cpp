/*
 * Turns the system clock into ticks and ticks into the three stamps the log writes, through
 * plinth's time templates. now_tick counts any clock plinth cannot express as 0, so every tick it
 * hands out is one the stamp functions accept.
 */
#include "clock.hpp"

#include <plinth/time.hpp>

#include <chrono>

namespace host::log {

namespace {

// The tick is always valid here (now_tick sees to it), so the templates cannot fail.
std::string say(std::uint64_t tick, std::string_view format) {
    auto text = plinth::say_tick(tick, format);
    return text ? *text : std::string();
}

}  // namespace

std::uint64_t now_tick() {
    // Milliseconds since the epoch; negative when the clock is set before 1970.
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    if (since < 0 || !plinth::has_tick(static_cast<std::uint64_t>(since))) return 0;
    return static_cast<std::uint64_t>(since);
}

std::string line_stamp(std::uint64_t tick) { return say(tick, "hh24:mm:ss.ttt"); }

std::string file_stamp(std::uint64_t tick) { return say(tick, "YYYY-MM-DD-hh24mmss"); }

std::string iso_stamp(std::uint64_t tick) {
    auto text = plinth::tick_to_iso(tick);
    // An empty text if plinth cannot render the tick.
    return text ? *text : std::string();
}

}  // namespace host::log
