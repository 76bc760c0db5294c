/*
 * Serializes each event as compact ASCII JSON plus a line feed, and stops writing for good after
 * the first failed write.
 */
#include "event_writer.hpp"

#include <plinth/io.hpp>

namespace engine {

std::string event_line(const Event& event) {
    std::string line = event.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

bool EventWriter::write(const Event& event) {
    if (closed_) return false;
    if (!plinth::write_all(fd_, event_line(event))) {
        closed_ = true;
        return false;
    }
    return true;
}

}  // namespace engine
