/*
 * Starts a program through posix_spawnp and wires each standard stream to a fresh close-on-exec
 * pipe, /dev/null or the host's own stream. It also resets the child's signal handling. spawn
 * hands back only the host's ends of the pipes and closes the child's ends, so a reader sees end
 * of file once the child exits. The caller then collects the child with wait_for or reap_later,
 * and drains its output pipes with read_both, which closes them.
 */
#include "spawn.hpp"

#include "own_environment.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::process {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

plinth::Result<Spawned> spawn(const std::string& program, const std::vector<std::string>& args,
                              const SpawnOptions& options) {
    // Indexed by the descriptor each pipe replaces: 0 is stdin, 1 stdout, 2 stderr. Streams that
    // are not pipes keep -1 at both ends.
    Pipe pipes[3];
    const Stream kinds[3] = {options.in, options.out, options.err};
    auto close_all = [&] {
        for (Pipe& p : pipes) {
            close_fd(p.read);
            close_fd(p.write);
        }
    };
    for (int i = 0; i < 3; ++i) {
        if (kinds[i] != Stream::pipe) continue;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            plinth::Error error = plinth::last_os_error();
            // Pipes already made for lower streams are closed too. For example, if the stderr pipe
            // fails, both ends of the stdin and stdout pipes are closed.
            close_all();
            return error;
        }
        pipes[i] = Pipe{fds[0], fds[1]};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i) {
        // The child reads its stdin from the read end and writes stdout and stderr into the write
        // end. dup2 gives the copy at 0, 1 or 2 without close-on-exec.
        if (kinds[i] == Stream::pipe)
            posix_spawn_file_actions_adddup2(&actions, i == 0 ? pipes[i].read : pipes[i].write, i);
        else if (kinds[i] == Stream::null)
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and an empty mask, whatever the host set up.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argv;
    // const_cast only fits the char* array that posix_spawnp takes. argv[0] is the program exactly
    // as given.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The pointers in envp point into these strings, so the vector must live until posix_spawnp
    // returns.
    std::vector<std::string> environment = environment_for_others();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, which is why os_error gets
    // failed.
    int failed = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        close_all();
        return plinth::os_error(failed);
    }

    Spawned spawned;
    spawned.pid = pid;
    // The host keeps only the opposite ends. A child's end left open here would keep the pipe from
    // ever reaching end of file.
    close_fd(pipes[0].read);
    spawned.in = pipes[0].write;
    close_fd(pipes[1].write);
    spawned.out = pipes[1].read;
    close_fd(pipes[2].write);
    spawned.err = pipes[2].read;
    return spawned;
}

plinth::Result<int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return plinth::last_os_error();
    }
    return status;
}

void reap_later(pid_t pid) {
    std::thread([pid] { (void)wait_for(pid); }).detach();
}

bool read_both(int out_fd, int err_fd, std::string& out, std::string& err,
               std::optional<std::chrono::steady_clock::time_point> deadline) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        int wait_ms = -1;
        if (deadline) {
            // The cast truncates, so 0.4 ms left counts as 0 and stops the loop.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            wait_ms = static_cast<int>(left.count());
        }
        int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        // A result of 0 means the deadline passed; any other failure also ends the reading.
        if (ready <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // The interrupted descriptor is read again on the next pass through poll.
            if (n < 0 && errno == EINTR) continue;
            // End of file (0) and a read error both retire the pipe.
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
    return open == 0;
}

}  // namespace host::process
