/*
 * Log is a three-state machine, holding, writing or off, behind one mutex: write formats a line
 * outside the lock and then keeps it in memory or appends it to the file, and start moves the held
 * lines into a new file or drops them. Stick keeps the page's latest text, written whole through
 * flash as a temporary file renamed over the target, and waits for place to give it a path. LOG
 * and STICK are never-destroyed singletons behind the free functions and the commands.
 */
#include "log.hpp"

#include "clock.hpp"

#include <plinth/io.hpp>
#include <tolvane/config.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host::log {

namespace {

std::string pid_text() { return std::to_string(::getpid()); }

}  // namespace

std::string make_line(std::uint64_t tick, std::string_view tag, std::string_view message) {
    std::string line = line_stamp(tick);
    line += ' ';
    line += pid_text();
    line += ' ';
    line += tag;
    // Pads to five, then the separator: "host" gives "host  " with two spaces before the message.
    if (tag.size() < 5) line.append(5 - tag.size(), ' ');
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

Log::~Log() {
    if (auto* writing = std::get_if<Writing>(&state_)) ::close(writing->fd);
}

void Log::write(std::string_view tag, std::string_view message) {
    // Formatted before the lock, so reading the clock and building the string do not keep other
    // writers waiting.
    std::string line = make_line(now_tick(), tag, message);
    std::lock_guard lock(mutex_);
    if (auto* holding = std::get_if<Holding>(&state_)) {
        // Held lines count toward the file's ceiling, so holding never keeps more than the file
        // could take: a page that never starts the log cannot make the host grow without end.
        if (holding->lines.size() < ceiling)
            holding->lines.push_back(std::move(line));
        else if (holding->lines.size() == ceiling)
            holding->lines.push_back(std::string(ceiling_line) + "\n");
    } else if (auto* writing = std::get_if<Writing>(&state_)) {
        if (writing->count > ceiling) return;
        bool at_ceiling = writing->count == ceiling;
        ++writing->count;
        if (at_ceiling)
            plinth::write_all(writing->fd, std::string(ceiling_line) + "\n");
        else
            plinth::write_all(writing->fd, line);
    }
}

plinth::Result<std::string> Log::start(const std::string& folder) {
    std::lock_guard lock(mutex_);
    auto* holding = std::get_if<Holding>(&state_);
    // Only the holding state can start, so a second call after success or after turning off is
    // refused.
    if (holding == nullptr) return plinth::fail("log: already started");
    // The lines are moved out before anything can fail, so a failed start loses them but stays
    // holding, and a later start can still succeed.
    std::vector<std::string> carried = std::move(holding->lines);
    // A moved-from vector is valid but unspecified, so it is cleared to be surely empty.
    holding->lines.clear();

    if (folder.empty()) {
        state_ = Off{};
        return std::string();
    }
    std::error_code made;
    fs::create_directories(folder, made);
    if (made)
        return plinth::fail("log: could not make " + folder + ", " +
                            plinth::os_error(made.value()).text);

    // One file per run and process, such as 2026-10-22-183005-<pid>.log.
    std::string path = (fs::path(folder) / (file_stamp(now_tick()) + "-" + pid_text() + ".log")).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return plinth::fail("log: could not open " + path + ", " + plinth::last_os_error().text);

    // Write errors are ignored, in keeping with write never failing.
    for (const std::string& line : carried) plinth::write_all(fd, line);
    // count starts at the number of carried lines, so they count toward the ceiling.
    state_ = Writing{fd, carried.size()};
    return path;
}

void flash(const std::string& path, std::string_view bytes) {
    fs::path target(path);
    std::error_code ignored;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ignored);
    fs::path temporary = target;
    // stick.txt becomes stick.<pid>.tmp, so two processes never share one temporary file.
    temporary.replace_extension(pid_text() + ".tmp");

    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    bool written = plinth::write_all(fd, bytes);
    bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed and the target is left as it was; rename
    // replaces the target in one step.
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0)
        ::unlink(temporary.c_str());
}

void Stick::place(const std::string& home, std::string_view product_name) {
    // Returns without touching the waiting text, which stays for a later place.
    if (home.empty()) return;
    std::string path =
        (fs::path(home) / (std::string(product_name) + "-logs") / "stick.txt").string();
    std::lock_guard lock(mutex_);
    // Only the last handed text is waiting, so only it is written.
    if (has_waiting_) flash(path, waiting_);
    waiting_.clear();
    has_waiting_ = false;
    path_ = std::move(path);
}

void Stick::hand(const std::string& text) {
    // Built before the lock: ISO stamp, process id and "page", then the text on its own line.
    std::string content = iso_stamp(now_tick()) + " " + pid_text() + " page\n" + text + "\n";
    std::lock_guard lock(mutex_);
    if (!path_.empty()) {
        flash(path_, content);
    } else {
        // Each hand before place replaces the earlier waiting text.
        waiting_ = std::move(content);
        has_waiting_ = true;
    }
}

Log& LOG() {
    // Never destroyed: threads and the terminate handler may still write while statics go away.
    static Log* log = new Log();
    return *log;
}

Stick& STICK() {
    // Leaked for the same reason as LOG.
    static Stick* stick = new Stick();
    return *stick;
}

void write(std::string_view tag, std::string_view message) { LOG().write(tag, message); }

plinth::Result<std::string> start(const std::string& folder) { return LOG().start(folder); }

void stick_at(const std::string& home, std::string_view product_name) {
    STICK().place(home, product_name);
}

plinth::Result<std::string> log_start(const std::string& folder) { return start(folder); }

void log_line(const std::string& text) { write("page", text); }

void log_stick(const std::string& text) { STICK().hand(text); }

}  // namespace host::log
