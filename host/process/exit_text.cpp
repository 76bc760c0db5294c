/*
 * Turns a wait status into the system's wording. It tests exited, signaled, stopped and continued
 * in that order, and falls back to the raw number. Signal numbers are named through sigabbrev_np
 * when it knows them.
 */
#include "exit_text.hpp"

#include <cstring>
#include <sys/wait.h>

namespace host::process {

namespace {

std::string signal_text(int number) {
    // sigabbrev_np gives the name without "SIG", or null for an unknown number, and then only the
    // number is written.
    const char* name = ::sigabbrev_np(number);
    std::string text = std::to_string(number);
    if (name != nullptr) text += std::string(" (SIG") + name + ")";
    return text;
}

}  // namespace

std::string exit_text(int status) {
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        std::string text = "signal: " + signal_text(WTERMSIG(status));
        // The core-dump mark is added only to a signal ending.
        if (WCOREDUMP(status)) text += " (core dumped)";
        return text;
    }
    if (WIFSTOPPED(status)) return "stopped (not terminated) by signal: " + signal_text(WSTOPSIG(status));
    if (WIFCONTINUED(status)) return "continued (WIFCONTINUED)";
    return "unrecognized wait status: " + std::to_string(status);
}

}  // namespace host::process
