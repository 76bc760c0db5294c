// The spine of the host: the shared states in their order, the setup step and the handlers of run and
// window events. Each is a plain list of calls in order; modules add theirs as they land.
#pragma once

#include "command_line.hpp"
#include "states.hpp"

#include <shell/shell.hpp>

namespace host::run {

struct Host {
    States& states;
    const CommandLine& line;
};

// Registered while the shell is built, before any window exists.
void register_states(States& states);

// Runs once when the event loop is ready; an error is fatal.
plinth::Result<void> setup(shell::App& app, Host& host);

void on_run_event(shell::App& app, Host& host, shell::RunEvent event);
void on_window_event(shell::App& app, Host& host, shell::WindowEvent& event);

// One host line for the log; standard error until the log module takes them.
void log_line(const std::string& message);

}  // namespace host::run
