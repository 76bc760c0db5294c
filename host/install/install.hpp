// Putting a newer copy in place of the running one. The old copy unpacks the new one into its data
// folder, starts it with --replace and the old program folder, and quits; the new copy, started that
// way, waits for the old one to let go of the single-instance lock, exchanges the two program folders
// in one rename, touches the newly placed one and starts it with --update, and leaves.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// The longest wait for the old copy's lock. Only a test build shortens it; the program never does.
#ifndef TOLVANE_REPLACE_LOCK_WAIT_MS
#define TOLVANE_REPLACE_LOCK_WAIT_MS 600000
#endif

namespace host::install {

inline constexpr std::chrono::milliseconds lock_try_every{50};
inline constexpr std::chrono::milliseconds lock_wait{TOLVANE_REPLACE_LOCK_WAIT_MS};

struct Context {
    std::vector<std::string> args;  // the command line, in order
    std::string executable;         // the running executable, as the system reports it
    std::string data;               // the data folder, which holds the single-instance lock
};

// False for a normal start (no --replace with a value). Otherwise does the replace, logging each
// step, and answers true whatever happened: the process then leaves with status 0.
bool start(const Context& context);

}  // namespace host::install
