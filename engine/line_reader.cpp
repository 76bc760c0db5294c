/*
 * Splits bytes from a descriptor into lines: next() serves whole lines from buffer_ at start_,
 * reads only when none is buffered, and after end of input hands out the unfinished tail once;
 * ready() lets a caller poll before blocking.
 */
#include "line_reader.hpp"

#include <cerrno>
#include <unistd.h>

namespace engine {

std::optional<std::string> LineReader::next() {
    for (;;) {
        const auto feed = buffer_.find('\n', start_);
        if (feed != std::string::npos) {
            std::string line = buffer_.substr(start_, feed - start_);
            start_ = feed + 1;
            return line;
        }
        if (ended_) {
            if (start_ < buffer_.size()) {
                std::string line = buffer_.substr(start_);
                start_ = buffer_.size();
                return line;
            }
            return std::nullopt;
        }
        // Keep only the unread tail before reading more, so a long session's buffer stays small.
        buffer_.erase(0, start_);
        start_ = 0;
        char chunk[65536];
        // A read interrupted by a signal is retried; zero bytes or any other error ends the input.
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            ended_ = true;
        }
    }
}

bool LineReader::ready() const { return ended_ || buffer_.find('\n', start_) != std::string::npos; }

}  // namespace engine
