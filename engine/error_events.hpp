// The protocol's error event: its message and, for a command that failed, the command's name right
// after it. Callers add what the command was about after those.
#pragma once

#include "event_writer.hpp"

#include <string>

namespace engine {

Event error_event(std::string message);

Event command_error(std::string message, Event command);

}  // namespace engine
