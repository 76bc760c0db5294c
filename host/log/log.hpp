// The run's log: one plain-text file per run in the user's home, written by the host and, through
// commands, by the page. Only the page knows whether the user wants a file, so the host starts
// by holding its lines in memory and learns from `start` whether to write them out or drop them.
//
// (Like every host module it lives in host::, so it never meets the C library's log().)
#pragma once

#include <plinth/result.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host::log {

inline constexpr std::uint64_t ceiling = 100000;
inline constexpr std::string_view ceiling_line = "# stopped here, at the ceiling of lines in one file";

// One line as it lands in the file: time of day, process id, the tag padded to five, the message.
std::string make_line(std::uint64_t tick, std::string_view tag, std::string_view message);

class Log {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log();

    // Never fails: what can't be written is lost.
    void write(std::string_view tag, std::string_view message);

    // Moves from holding to writing (a folder) or off (the empty text). Answers the file's path,
    // or the empty text when logging is off.
    plinth::Result<std::string> start(const std::string& folder);

private:
    struct Holding {
        std::vector<std::string> lines;
    };
    struct Writing {
        int fd;
        std::uint64_t count;
    };
    struct Off {};

    std::mutex mutex_;
    std::variant<Holding, Writing, Off> state_;
};

// The stick file: always the latest text the page handed over, replaced whole.
class Stick {
public:
    // Places the file under home/<product>-logs/stick.txt; a text handed over earlier is written
    // now. With an empty home the stick stays waiting, and writes nothing, for the whole run.
    void place(const std::string& home, std::string_view product_name);
    void hand(const std::string& text);

private:
    std::mutex mutex_;
    std::string path_;  // empty while waiting
    std::string waiting_;
    bool has_waiting_ = false;
};

// Writes a file so that a reader never sees it half written: a temporary file beside it
// (stick.txt becomes stick.<pid>.tmp), then one rename. Failures are ignored.
void flash(const std::string& path, std::string_view bytes);

// The process-wide states.
Log& LOG();
Stick& STICK();

void write(std::string_view tag, std::string_view message);
inline void host(std::string_view message) { write("host", message); }
plinth::Result<std::string> start(const std::string& folder);
void stick_at(const std::string& home, std::string_view product_name);

// Commands.
plinth::Result<std::string> log_start(const std::string& folder);
void log_line(const std::string& text);
void log_stick(const std::string& text);

}  // namespace host::log
