// The line channel between the page's sends and the writer thread: unbounded, in order, one
// receiver. Closing it (the sender gone) lets the receiver drain what is left and then end.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace host::engine {

class LineChannel {
public:
    // False once the channel is closed. After the receiver has given up, lines are accepted
    // and dropped: the engine's end is noticed by its output reader, not here.
    bool send(std::string line) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        if (!receiver_gone_) lines_.push_back(std::move(line));
        ready_.notify_one();
        return true;
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_one();
    }

    // Waits for the next line; none once the channel is closed and empty.
    std::optional<std::string> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
        if (lines_.empty()) return std::nullopt;
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        return line;
    }

    void receiver_gone() {
        std::lock_guard lock(mutex_);
        receiver_gone_ = true;
        lines_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool closed_ = false;
    bool receiver_gone_ = false;
};

}  // namespace host::engine
