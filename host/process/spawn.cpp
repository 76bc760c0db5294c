#include "spawn.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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
            close_all();
            return error;
        }
        pipes[i] = Pipe{fds[0], fds[1]};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i) {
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
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int failed = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        close_all();
        return plinth::os_error(failed);
    }

    Spawned spawned;
    spawned.pid = pid;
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

}  // namespace host::process
