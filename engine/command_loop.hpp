// The engine's state and its command loop: one input line in, its events out, before the next
// line is read.
#pragma once

#include "event_writer.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Receives each event as it is produced; answers false once nobody reads the events any more.
using EventSink = std::function<bool(const Event&)>;

enum class Next { read_on, stop };

class Transfers;

class Engine {
public:
    explicit Engine(EventSink sink);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Handles one raw input line (without its line feed). Never throws: every failure becomes an
    // error event. Answers stop after quit.
    Next handle_line(std::string_view raw);

    // Between lines, and when no line came for idle_wait(): lets the transfers keep their session
    // files current without being asked.
    void tick();
    static constexpr int idle_wait_milliseconds = 1000;

    // At the end of input or after quit: saves the transfers and closes their session in order.
    void finish();

private:
    struct Session;

    void run_command(const std::string& name, const Event& command);
    void init(const Event& command);
    void folders(const Event& command);
    void session(const Event& command);
    void poll(const Event& command);
    void stats(const Event& command);
    void read(const Event& command);
    void add(const Event& command);
    void stop(const Event& command);
    void transfer_add(const Event& command);
    void transfer_pause(const Event& command);
    void transfer_resume(const Event& command);
    void transfer_check(const Event& command);
    void transfer_remove(const Event& command);
    void transfer_poll(const Event& command);

    bool emit(const Event& event);
    Event ready_event() const;

    EventSink sink_;
    std::string name_;
    std::string version_;
    Event paths_ = Event::object();
    std::vector<std::string> folders_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Transfers> transfers_;
};

}  // namespace engine
