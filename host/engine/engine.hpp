// The engine supervisor: starts the engine program as a child with three pipes, writes the page's
// lines to its input, holds its output lines until the page takes them, keeps the last lines of
// its standard error, and ends it when the program quits. It moves text; it never interprets it.
//
// No one waits on a pipe or a process while holding the state's lock: the output reader waits for
// the engine's end with the child still in the state (so a quit can reach it), readers and `stop`
// take the child out before they reap it, and whoever takes it out makes the exit text.
#pragma once

#include <queue/queue.hpp>

#include <plinth/result.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace host::engine {

inline constexpr std::size_t line_capacity = 1000;
inline constexpr std::size_t error_capacity = 100;

struct EngineStatus {
    std::string path;
    bool running = false;
    std::uint32_t pid = 0;
    std::string exit;
    std::string trouble;
    std::vector<std::string> stderr_lines;
};

// {"path", "running", "pid", "exit", "trouble", "stderr"}, in that order.
template <class Json>
void to_json(Json& json, const EngineStatus& status) {
    json = Json::object();
    json["path"] = status.path;
    json["running"] = status.running;
    json["pid"] = status.pid;
    json["exit"] = status.exit;
    json["trouble"] = status.trouble;
    json["stderr"] = status.stderr_lines;
}

// What the engine is told in its first line, `init`.
struct Setup {
    plinth::Result<std::string> resources = plinth::fail("not asked");  // the shell's resource folder
    std::string data;
    std::string state;
};

// The shared state `Engine`, for the whole life of the process.
class Engine {
public:
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void start(const Setup& setup);
    void stop();
    plinth::Result<void> send(const std::string& line);
    queue::Drained<std::string> take();
    EngineStatus status();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// The engine's path inside the resource folder: <resources>/tolvane-engine/tolvane-engine.
std::string executable_path(const std::string& resources);

// The compact `init` line, without its line feed.
std::string init_line(const std::string& data, const std::string& state);

// The operations and commands under the names the rest of the host uses.
inline void engine_start(Engine& engine, const Setup& setup) { engine.start(setup); }
inline void engine_stop(Engine& engine) { engine.stop(); }
inline plinth::Result<void> engine_send(Engine& engine, const std::string& line) { return engine.send(line); }
inline queue::Drained<std::string> engine_take(Engine& engine) { return engine.take(); }
inline EngineStatus engine_status(Engine& engine) { return engine.status(); }

}  // namespace host::engine
