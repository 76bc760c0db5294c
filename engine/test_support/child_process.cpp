/*
 * Runs one program with pipes to its standard input and output, so a test can drive it and then
 * end it. The constructor keeps only the test's end of each pipe. write and close_input feed the
 * program. read_line and output_ended both read the output and share the pending_ buffer, so bytes
 * that one of them reads stay available to the other. wait reaps the process and sets exited_, and
 * the destructor kills only a child that has not ended after its input was closed.
 */
#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace engine_test {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& folder) {
    // The tests write into a closed pipe on purpose; that must not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // O_CLOEXEC keeps the other pipe ends out of the child. The two ends that dup2 places on
    // descriptors 0 and 1 lose the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    // argv is taken by value so that its strings can give posix_spawn the mutable char* it needs.
    // args[0] is used as a path, because posix_spawn does not search PATH.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int failed = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    // The parent closes the child's pipe ends so that end of output shows up as soon as the child
    // exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (failed != 0) throw std::runtime_error("could not start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    close_input();
    // wait returns an engaged value even for exit status 0, so only a child still running after 5
    // s gets SIGKILL, and waitpid then reaps it.
    if (!exited_ && !wait(5s)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

void ChildProcess::write(std::string_view bytes) {
    while (!bytes.empty() && input_ >= 0) {
        const ssize_t wrote = ::write(input_, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        // Any other failure, such as EPIPE after the child closed its input, ends the write
        // quietly and drops the rest of bytes.
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

void ChildProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void ChildProcess::close_output() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Bytes after a line feed stay in pending_ for the next call: with pending_ "a\nb", this
        // returns "a" and keeps "b".
        const auto feed = pending_.find('\n');
        if (feed != std::string::npos) {
            std::string line = pending_.substr(0, feed);
            pending_.erase(0, feed + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        // A poll timeout or interruption goes back to the deadline check above, so the call still
        // ends on time.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::output_ended(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        // Data that is still arriving is kept in pending_ for read_line, and only a read of 0
        // bytes, meaning the writer closed, counts as ended.
        if (got == 0) return true;
        if (got > 0) pending_.append(chunk, static_cast<std::size_t>(got));
    }
    return false;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            // A process ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives
            // 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

}  // namespace engine_test
