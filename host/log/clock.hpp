// Moments as the log writes them, through the shared time templates: ticks (whole milliseconds
// since 1970 UTC) printed as a line stamp, a file-name stamp and an ISO text.
#pragma once

#include <cstdint>
#include <string>

namespace host::log {

// The system clock as a tick; a clock before 1970 or past the last valid tick counts as 0.
std::uint64_t now_tick();

std::string line_stamp(std::uint64_t tick);  // 18:30:05.250
std::string file_stamp(std::uint64_t tick);  // 2026-10-22-183005
std::string iso_stamp(std::uint64_t tick);   // 2026-10-22T18:30:05.250Z

}  // namespace host::log
