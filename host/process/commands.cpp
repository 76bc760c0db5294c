/*
 * Runs other programs for the page through spawn. process_run and process_output wait for the
 * child and turn its wait status into a code. process_start and process_open start the child in
 * its own session, hand its pid to reap_later and return without waiting. A failure to start or to
 * wait becomes an error naming the program or target.
 */
#include "commands.hpp"

#include "spawn.hpp"
#include <plinth/utf8.hpp>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace host::process {

namespace {

// A normal exit gives its status; any other ending, such as a signal, gives -1.
std::int32_t code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

plinth::Error could_not_run(const std::string& program, const std::string& why) {
    return plinth::fail("could not run " + program + ": " + why);
}

}  // namespace

plinth::Result<std::int32_t> process_run(const std::string& program, const std::vector<std::string>& args) {
    auto spawned = spawn(program, args, SpawnOptions{});
    // The spawn error text follows the program's name, as in "could not run x: No such file or
    // directory (os error 2)".
    if (!spawned) return could_not_run(program, spawned.error());
    auto status = wait_for(spawned->pid);
    if (!status) return could_not_run(program, status.error());
    return code_of(*status);
}

plinth::Result<Output> process_output(const std::string& program, const std::vector<std::string>& args) {
    SpawnOptions options;
    options.out = Stream::pipe;
    options.err = Stream::pipe;
    auto spawned = spawn(program, args, options);
    if (!spawned) return could_not_run(program, spawned.error());
    std::string out, err;
    // Both pipes are read to the end before waiting, so output of any size is collected before the
    // status is taken.
    read_both(spawned->out, spawned->err, out, err);
    auto status = wait_for(spawned->pid);
    if (!status) return could_not_run(program, status.error());
    // Bytes that are not UTF-8 become U+FFFD in both texts.
    return Output{code_of(*status), plinth::lossy_utf8(out), plinth::lossy_utf8(err)};
}

plinth::Result<void> process_start(const std::string& program, const std::vector<std::string>& args) {
    SpawnOptions options;
    // The child gets its own session, and reap_later takes over its pid, so the call returns while
    // the child runs.
    options.own_session = true;
    auto spawned = spawn(program, args, options);
    if (!spawned) return plinth::fail("could not start " + program + ": " + spawned.error());
    reap_later(spawned->pid);
    return {};
}

plinth::Result<void> process_open(const std::string& target) {
    SpawnOptions options;
    options.own_session = true;
    // opener is looked up like any program name, and the target is its only argument.
    auto spawned = spawn(opener, {target}, options);
    if (!spawned) return plinth::fail("could not open " + target + ": " + spawned.error());
    reap_later(spawned->pid);
    return {};
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace host::process
