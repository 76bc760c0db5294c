// Starting a program directly (no shell in between: each argument reaches it unchanged, as one
// argument), with each standard stream a pipe owned by the host, /dev/null or the host's own.
#pragma once

#include <plinth/result.hpp>

#include <chrono>
#include <optional>

#include <string>
#include <sys/types.h>
#include <vector>

namespace host::process {

enum class Stream { pipe, null, inherit };

struct SpawnOptions {
    Stream in = Stream::null;
    Stream out = Stream::null;
    Stream err = Stream::null;
    // A session of its own, so that the program outlives the host's terminal and process group.
    bool own_session = false;
};

// The host's ends of the pipes asked for (-1 for the others); each is close-on-exec, so other
// children never inherit them and the reader sees end of file when this child ends.
struct Spawned {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    int err = -1;
};

// A program without a folder is looked up on the search path. Fails with the system's text.
plinth::Result<Spawned> spawn(const std::string& program, const std::vector<std::string>& args,
                              const SpawnOptions& options);

// waitpid that goes on after EINTR. Answers the wait status or the system's error text.
plinth::Result<int> wait_for(pid_t pid);

// Reaps the program on a detached thread, so a started program never lingers as a zombie while
// the host runs on without waiting for it.
void reap_later(pid_t pid);

// Reads a child's two pipes at once until both end, so a program that fills one while the other is
// waited on never stalls, and closes them. With a deadline it stops there too; answers whether both
// pipes ended.
bool read_both(int out_fd, int err_fd, std::string& out, std::string& err,
               std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace host::process
