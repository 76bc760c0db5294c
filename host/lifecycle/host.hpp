// The lifecycle as the rest of the host sees it: set up with the running application, kept among
// the shared states, and reached by the commands and the run and window events. Free of GTK, so
// the program's spine stays plain C++.
#pragma once

#include <run/dispatch.hpp>

#include <plinth/result.hpp>

#include <functional>
#include <string>

namespace host::shell {
class App;
}

namespace host::lifecycle {

// Builds the tray icon and the menu bar and keeps them among `states`; an error is fatal for
// setup. Needs `window::Revealed` registered.
plinth::Result<void> install(run::States& states, shell::App& app);

// Once the window `main` exists: the menu bar goes on top of it, the accelerators onto it.
void attach(run::States& states, shell::App& app);

// The window's close request: true when the lifecycle kept the window (left full screen or hid it).
bool close_requested(run::States& states, shell::App& app);

void bring_forward(run::States& states);

// Takes the taskbar entry away once the window exists: asked at setup, before there is a window.
void hide_dock_later(run::States& states);

// Runs `work` on the main thread, from any thread.
void on_main_thread(std::function<void()> work);

// Commands.
plinth::Result<void> menu_enable(run::Context& context, std::string menu, std::string item, bool enabled);
plinth::Result<void> lifecycle_exit(run::Context& context);

}  // namespace host::lifecycle
