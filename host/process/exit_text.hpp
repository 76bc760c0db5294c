// How a child process ended, in the system's usual wording: "exit status: 1",
// "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)",
// "stopped (not terminated) by signal: 19 (SIGSTOP)".
#pragma once

#include <string>

namespace host::process {

std::string exit_text(int wait_status);

}  // namespace host::process
