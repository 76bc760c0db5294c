#include "engine.hpp"

#include "channel.hpp"

#include <plinth/io.hpp>
#include <log/log.hpp>
#include <log/panic.hpp>
#include <process/exit_text.hpp>
#include <process/spawn.hpp>
#include <plinth/utf8.hpp>
#include <tolvane/config.hpp>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host::engine {

namespace {

constexpr auto quit_wait = std::chrono::seconds(2);
constexpr auto poll_every = std::chrono::milliseconds(50);
constexpr const char* quit_line = "{\"command\":\"quit\"}\n";

std::string engine_name() { return std::string(tolvane::config::product_name) + "-engine"; }

// Cuts a stream into lines at line feeds, each decoded (invalid UTF-8 replaced) and without the
// carriage returns at its end; empty lines count. A last line without a line feed counts too.
void read_lines(int fd, const std::function<void(std::string)>& on_line) {
    char buffer[8192];
    std::string pending;
    auto deliver = [&](std::string_view raw) {
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        on_line(plinth::lossy_utf8(raw));
    };
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            deliver(std::string_view(pending).substr(start, end - start));
        pending.erase(0, start);
    }
    if (!pending.empty()) deliver(pending);
    ::close(fd);
}

// A handle that turns readable when the process ends, whoever reaps it; -1 where the kernel has
// none. Opened right after the start, before anyone can reap the child, so it names our engine.
int open_process_handle(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until the engine has ended, without reaping it: the child stays in the state meanwhile, so
// a quit can still find it, ask it to leave and kill it when it won't. An engine that closes its
// output but runs on would otherwise be out of everyone's reach and outlive the host.
void wait_until_ended(pid_t pid, int handle) {
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(handle);
        return;
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

template <class Work>
void start_thread(const char* what, Work work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        log::fatal(std::string("engine: could not start the ") + what + " thread: " + e.what());
    }
}

}  // namespace

struct Engine::Shared {
    std::mutex mutex;
    std::shared_ptr<LineChannel> sender;
    EngineStatus status;
    std::deque<std::string> errors;
    queue::Queue<std::string, line_capacity> lines;
    std::optional<pid_t> child;
};

Engine::Engine() : shared_(std::make_shared<Shared>()) {}

std::string executable_path(const std::string& resources) {
    return (fs::path(resources) / engine_name() / engine_name()).string();
}

std::string init_line(const std::string& data, const std::string& state) {
    nlohmann::ordered_json init;
    init["command"] = "init";
    init["name"] = tolvane::config::product_name;
    init["paths"] = {{"data", data}, {"state", state}};
    init["version"] = tolvane::config::version;
    // A folder name that is not valid UTF-8 must not stop the engine from starting.
    return init.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Engine::start(const Setup& setup) {
    auto shared = shared_;
    auto trouble = [&](const std::string& text) {
        log::host("engine: not started, " + text);
        std::lock_guard lock(shared->mutex);
        shared->status.trouble = text;
    };

    if (!setup.resources.ok()) return trouble("no resource directory: " + setup.resources.error());
    std::string path = executable_path(*setup.resources);
    {
        std::lock_guard lock(shared->mutex);
        shared->status.path = plinth::lossy_utf8(path);  // for the page; the start below uses the bytes
    }
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored))
        return trouble("the engine is not built; run bash scripts/build.sh in the desktop workspace");

    process::SpawnOptions options;
    options.in = options.out = options.err = process::Stream::pipe;
    auto spawned = process::spawn(path, {}, options);
    if (!spawned) return trouble("could not start the engine: " + spawned.error());

    auto channel = std::make_shared<LineChannel>();
    channel->send(init_line(setup.data, setup.state) + "\n");
    pid_t pid = spawned->pid;
    {
        std::lock_guard lock(shared->mutex);
        shared->child = pid;
        shared->sender = channel;
        shared->status.running = true;
        shared->status.pid = static_cast<std::uint32_t>(pid);
        shared->status.exit.clear();
        shared->status.trouble.clear();
    }
    log::host("engine: started, pid " + std::to_string(pid));

    start_thread("writer", [channel, fd = spawned->in] {
        // A write to an engine that has gone answers EPIPE here instead of ending the host.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        while (auto line = channel->receive())
            if (!plinth::write_all(fd, *line)) break;
        channel->receiver_gone();
        ::close(fd);
    });

    int handle = open_process_handle(pid);
    start_thread("output reader", [shared, fd = spawned->out, pid, handle] {
        read_lines(fd, [&](std::string line) {
            std::lock_guard lock(shared->mutex);
            shared->lines.push(std::move(line));
        });
        wait_until_ended(pid, handle);
        std::optional<pid_t> child;
        {
            std::lock_guard lock(shared->mutex);
            child = std::exchange(shared->child, std::nullopt);
        }
        std::optional<std::string> exit;
        if (child) {
            auto status = process::wait_for(*child);
            exit = status ? process::exit_text(*status) : status.error();
            log::host("engine: stopped on its own, " + *exit);
        }
        std::shared_ptr<LineChannel> sender;
        {
            std::lock_guard lock(shared->mutex);
            shared->status.running = false;
            sender = std::exchange(shared->sender, nullptr);
            if (exit) shared->status.exit = *exit;
        }
        if (sender) sender->close();
    });

    start_thread("error reader", [shared, fd = spawned->err] {
        read_lines(fd, [&](std::string line) {
            std::lock_guard lock(shared->mutex);
            if (shared->errors.size() >= error_capacity) shared->errors.pop_front();
            shared->errors.push_back(std::move(line));
        });
    });
}

plinth::Result<void> Engine::send(const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos)
        return plinth::fail("a line for the engine can't contain a line break");
    std::lock_guard lock(shared_->mutex);
    if (!shared_->sender || !shared_->sender->send(line + "\n")) return plinth::fail("the engine is not running");
    return {};
}

queue::Drained<std::string> Engine::take() {
    std::lock_guard lock(shared_->mutex);
    return shared_->lines.take();
}

EngineStatus Engine::status() {
    std::lock_guard lock(shared_->mutex);
    EngineStatus status = shared_->status;
    status.stderr_lines.assign(shared_->errors.begin(), shared_->errors.end());
    return status;
}

void Engine::stop() {
    std::optional<pid_t> child;
    std::shared_ptr<LineChannel> sender;
    {
        std::lock_guard lock(shared_->mutex);
        child = std::exchange(shared_->child, std::nullopt);
        sender = std::exchange(shared_->sender, nullptr);
    }
    if (!child) {
        if (sender) sender->close();
        return;
    }
    if (sender) {
        sender->send(quit_line);
        sender->close();  // the writer writes what waited, then quit, then closes the input
    }

    std::string exit;
    auto deadline = std::chrono::steady_clock::now() + quit_wait;
    for (;;) {
        int status = 0;
        pid_t ended = ::waitpid(*child, &status, WNOHANG);
        if (ended == *child) {
            exit = process::exit_text(status);
            break;
        }
        if (ended < 0 && errno != EINTR) {
            exit = plinth::last_os_error().text;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(*child, SIGKILL);
            auto killed = process::wait_for(*child);
            exit = "killed, " + (killed ? process::exit_text(*killed) : killed.error());
            break;
        }
        std::this_thread::sleep_for(poll_every);
    }
    log::host("engine: stopped, " + exit);
    std::lock_guard lock(shared_->mutex);
    shared_->status.running = false;
    shared_->status.exit = exit;
}

}  // namespace host::engine
