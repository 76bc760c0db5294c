#include "commands.hpp"

#include "spawn.hpp"
#include <plinth/utf8.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host::process {

namespace {

std::int32_t code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

plinth::Error could_not_run(const std::string& program, const std::string& why) {
    return plinth::fail("could not run " + program + ": " + why);
}

// Reads both pipes to their ends at once, so a program that fills one while the host waits on
// the other never stalls.
void collect(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
}

}  // namespace

plinth::Result<std::int32_t> process_run(const std::string& program, const std::vector<std::string>& args) {
    auto spawned = spawn(program, args, SpawnOptions{});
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
    collect(spawned->out, spawned->err, out, err);
    auto status = wait_for(spawned->pid);
    if (!status) return could_not_run(program, status.error());
    return Output{code_of(*status), plinth::lossy_utf8(out), plinth::lossy_utf8(err)};
}

plinth::Result<void> process_start(const std::string& program, const std::vector<std::string>& args) {
    SpawnOptions options;
    options.own_session = true;
    auto spawned = spawn(program, args, options);
    if (!spawned) return plinth::fail("could not start " + program + ": " + spawned.error());
    reap_later(spawned->pid);
    return {};
}

plinth::Result<void> process_open(const std::string& target) {
    SpawnOptions options;
    options.own_session = true;
    auto spawned = spawn(opener, {target}, options);
    if (!spawned) return plinth::fail("could not open " + target + ": " + spawned.error());
    reap_later(spawned->pid);
    return {};
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace host::process
