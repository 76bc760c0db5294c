// Programming errors. `panic` writes "panic at file:line: message" to the log and then throws
// `Panic`: a command handler's caller turns it into "the command panicked: …" and the host goes
// on; anywhere else it ends the process through the terminate handler that `log_panics` installs,
// which also logs any other uncaught exception before the process ends.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host::log {

class Panic : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

std::string panic_line(std::string_view message, const std::source_location& where);

[[noreturn]] void panic(std::string_view message,
                        const std::source_location& where = std::source_location::current());

// For the few failures after which the host cannot go on at all: writes the same line, then ends
// the process at once, without unwinding through whatever called it.
[[noreturn]] void fatal(std::string_view message,
                        const std::source_location& where = std::source_location::current());

// Installs the terminate handler in front of the one installed before; call it first in main.
void log_panics();

}  // namespace host::log
