/*
 * Builds error events keyed event then message; command_error appends the command, a name or any
 * JSON value.
 */
#include "error_events.hpp"

#include <utility>

namespace engine {

Event error_event(std::string message) {
    Event event;
    event["event"] = "error";
    event["message"] = std::move(message);
    return event;
}

Event command_error(std::string message, Event command) {
    Event event = error_event(std::move(message));
    event["command"] = std::move(command);
    return event;
}

}  // namespace engine
