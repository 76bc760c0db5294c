/*
 * Starts a tool in its own session with both output streams piped, reads both until the tool
 * closes them or the deadline passes, then reaps it and turns its exit status and error text into
 * a result. When the deadline passes, the whole process group is killed and reaped before the
 * timeout error returns, so no child of the tool is left running.
 */
#include "tool.hpp"

#include <process/spawn.hpp>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace host::xdg {

namespace {

using Clock = std::chrono::steady_clock;


// Gives the last line that holds more than whitespace, with trailing whitespace cut: for
// "a\nb\n\n" end lands on 'b', begin on the index after the first newline, and the result is "b";
// all-whitespace text gives "".
std::string last_line(const std::string& text) {
    auto end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return "";
    auto begin = text.rfind('\n', end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(begin, end - begin + 1);
}

}  // namespace

plinth::Result<std::string> run_tool(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::seconds limit) {
    process::SpawnOptions options;
    options.out = process::Stream::pipe;
    options.err = process::Stream::pipe;
    // A group of its own, so that a tool that hangs is ended with whatever it started.
    options.own_session = true;
    auto spawned = process::spawn(program, args, options);
    if (!spawned) return std::move(spawned).take_error();
    std::string out, err;
    bool in_time = process::read_both(spawned->out, spawned->err, out, err, Clock::now() + limit);
    if (!in_time) {
        ::kill(-spawned->pid, SIGKILL);
        (void)process::wait_for(spawned->pid);
        return plinth::fail("no answer from " + program + " in " + std::to_string(limit.count()) + " seconds");
    }
    auto status = process::wait_for(spawned->pid);
    if (!status) return std::move(status).take_error();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return out;
    std::string said = last_line(err);
    if (!said.empty()) return plinth::fail(said);
    // A death by signal is reported the shell's way, 128 plus the signal number, so SIGKILL gives
    // 137.
    int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    return plinth::fail(program + " ended with status " + std::to_string(code));
}

}  // namespace host::xdg
