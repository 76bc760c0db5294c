// The spine of the host: the shared states in their order, the setup step and the handlers of run and
// window events. Each is a plain list of calls in order; modules add theirs as they land.
#pragma once

#include "command_line.hpp"
#include "states.hpp"

#include <paths/paths.hpp>
#include <shell/shell.hpp>

#include <optional>

namespace host::run {

struct Host {
    States& states;
    const CommandLine& line;
};

// Registered while the shell is built, before any window exists.
void register_states(States& states);

// What the first steps of setup found, for the rest of it.
struct Settled {
    paths::Platform platform;
    paths::Paths places;
};

// The steps of setup that decide whether this process stays, run before the shell opens the
// display: a process that only puts a newer copy in place, or that hands its arguments to the copy
// already running, needs none and leaves at once. Nothing when this process must now leave with
// status 0.
std::optional<Settled> settle(Host& host);

// The rest of setup, once when the event loop is ready; an error is fatal.
plinth::Result<void> setup(shell::App& app, Host& host, const Settled& settled);

void on_run_event(shell::App& app, Host& host, shell::RunEvent event);
void on_window_event(shell::App& app, Host& host, shell::WindowEvent& event);

// One host line for the log; standard error until the log module takes them.
void log_line(const std::string& message);

}  // namespace host::run
