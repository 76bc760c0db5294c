#include "event_writer.hpp"

#include <cerrno>
#include <unistd.h>

namespace engine {

std::string event_line(const Event& event) {
    std::string line = event.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

bool EventWriter::write(const Event& event) {
    if (closed_) return false;
    const std::string line = event_line(event);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            closed_ = true;
            return false;
        }
    }
    return true;
}

}  // namespace engine
