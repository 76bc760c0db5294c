// Writing events: one line of compact, pure-ASCII JSON per event, written whole and at once, so
// the host's reader sees each event as soon as it happens.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

using Event = nlohmann::ordered_json;

// The event as it goes on the wire, with its line feed. Characters outside ASCII become \u escapes
// (surrogate pairs beyond U+FFFF); text that is not valid UTF-8 (a torrent's name, a peer's error
// message) is written with U+FFFD in place of the bad bytes rather than failing the event.
std::string event_line(const Event& event);

class EventWriter {
public:
    explicit EventWriter(int fd) : fd_(fd) {}

    // False once the reading end has gone away; nothing more is written after that.
    bool write(const Event& event);
    bool closed() const { return closed_; }

private:
    int fd_;
    bool closed_ = false;
};

}  // namespace engine
