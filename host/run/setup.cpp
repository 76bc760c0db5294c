#include "setup.hpp"

#include <locks/locks.hpp>
#include <paths/paths.hpp>

#include <cstdio>

namespace run {

void log_line(const std::string& message) { std::fprintf(stderr, "host: %s\n", message.c_str()); }

void register_states(States& states) {
    // In this order, each as its module lands: Engine, Instance, Locks, ExitFiles, Revealed, Login.
    // Paths follows in the setup step, once it is known.
    states.add<locks::Locks>();
}

// Order matters: the places come first, since everything after needs them; a process that only puts
// a newer copy in place, or finds another copy running, leaves before anything is shown, and the
// places are registered for the commands only after those checks; the engine, the tray and the menus
// come last, and a failure of the tray or menus is fatal.
plinth::Result<void> setup(shell::App&, Host& host) {
    auto found = paths::locate(paths::this_platform(), log_line);
    host.states.add<paths::Paths>(std::move(found));
    return {};
}

void on_run_event(shell::App& app, Host& host, shell::RunEvent event) {
    switch (event) {
    case shell::RunEvent::ready: {
        auto made = app.create_main_window(host.states.get<paths::Paths>().data);
        // The program goes on without a window: its tray and menus still work.
        if (!made.ok()) std::fprintf(stderr, "could not make the window: %s\n", made.error().c_str());
        break;
    }
    case shell::RunEvent::exit_requested:
        break;
    case shell::RunEvent::exit:
        break;
    }
}

void on_window_event(shell::App&, Host&, shell::WindowEvent&) {}

}  // namespace run
