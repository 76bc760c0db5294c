// One running copy per data folder, and the arrivals of files and links. The first copy takes the
// lock file in its data folder and holds it until it ends, and listens for later copies on the
// handoff socket beside it. A later copy finds the lock taken, hands its arguments over and leaves.
// Every arrival is logged and queued for the page.
#pragma once

#include "handoff.hpp"
#include "take.hpp"

#include <queue/queue.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host::instance {

inline constexpr std::size_t arrival_capacity = 100;

// One arrival: "launch" for this copy's own arguments, "open" for what reached it afterwards.
struct Request {
    std::string from;
    std::vector<std::string> args;
    bool operator==(const Request&) const = default;
};

template <class Json>
void to_json(Json& json, const Request& request) {
    json = Json::object();
    json["from"] = request.from;
    json["args"] = request.args;
}

// The shared state `Instance`: the lock and the arrivals, each under its own mutex.
class Instance {
public:
    void keep(LockFile file);
    void listen(std::unique_ptr<HandoffServer> server);
    bool holds_lock();

    // Starts answering later copies on the socket that `start` put in place. Until then they wait
    // in its backlog: the program calls this once its main loop runs, where what they hand over is
    // taken in, so that no hand-over waits on a loop that is still starting.
    void serve();
    // Takes the socket away as the process ends, when it is still this copy's. The lock stays until
    // the process has gone; a copy knocking in between finds no socket and waits for the lock.
    void withdraw();
    void push(Request request);
    queue::Drained<Request> take();

    // Once the program is quitting, what later copies hand over would never reach the page: they
    // are told so and carry on by themselves.
    void stop_taking() { taking_.store(false); }
    bool taking() const { return taking_.load(); }

private:
    std::atomic<bool> taking_{true};
    std::mutex lock_mutex_;
    std::optional<LockFile> lock_;
    std::unique_ptr<HandoffServer> server_;
    std::mutex queue_mutex_;
    queue::Queue<Request, arrival_capacity> queue_;
};

struct StartContext {
    std::vector<std::string> args;  // the command line without the program's own path
    std::string data;               // the data folder; empty when not found
    std::string cwd;                // where relative paths handed over are relative to
    // The running copy's side of a handoff, called on the listener's thread with the arguments
    // a later copy handed over (already file paths or links); answers whether they were taken in.
    // Without it nothing listens.
    std::function<bool(std::vector<std::string>)> on_handoff;
    // How long --update, or a copy whose arguments the quitting copy declined, waits for the lock:
    // `tries` sleeps of `interval`.
    int tries = 150;
    std::chrono::milliseconds interval{100};
    ClientTimes handoff_times;
};

// True when another copy holds the lock: this one has handed its arguments over (or could not)
// and must now leave with status 0, before any window, tray icon or engine exists. A copy whose
// arguments the running one declines because it is quitting waits for the lock instead, and runs
// as the first copy with them as its launch arrival. A copy that stays listens on its socket, and
// answers there once `Instance::serve` is called.
bool start(Instance& instance, const StartContext& context);

// Logs, queues and, when asked to, brings the window forward.
void arrive(Instance& instance, const std::string& from, std::vector<std::string> texts,
            const std::function<void()>& bring_forward = nullptr);

inline queue::Drained<Request> instance_take(Instance& instance) { return instance.take(); }

}  // namespace host::instance
