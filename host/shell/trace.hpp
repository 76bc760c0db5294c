// Moments of a start, one line each on standard error, for whoever tunes start-up
// (scripts/measure-startup.sh reads them): how long after the process began each step was reached.
#pragma once

#include <string_view>

namespace host::shell {

// Milliseconds since the system started this process (not since main), good to a clock tick
// (10 ms); -1 when unknown.
long long milliseconds_since_start();

// Writes "trace: <ms> ms after start: <moment>".
void trace_moment(std::string_view moment);

}  // namespace host::shell
