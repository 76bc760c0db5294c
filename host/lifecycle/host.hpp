// The lifecycle as the rest of the host sees it: made once at setup with the running application,
// and reached by the commands and the run and window events. Free of GTK, so the program's spine
// stays plain C++. Everything here runs on the main thread, except on_main_thread.
#pragma once

#include <window/revealed.hpp>

#include <plinth/result.hpp>

#include <functional>
#include <string>

namespace host::shell {
class App;
}

namespace host::lifecycle {

// Builds the program's one lifecycle, its tray icon and its menu bar; an error is fatal for setup.
plinth::Result<void> install(shell::App& app, window::Revealed& revealed);

// Once the window `main` exists: the menu bar goes on top of it, the accelerators onto it.
void attach(shell::App& app);

// The window's close request: true when the lifecycle kept the window (left full screen or hid it).
bool close_requested(shell::App& app);

// Does nothing before install.
void bring_forward();

// Takes the taskbar entry away once the window exists: asked at setup, before there is a window.
void hide_dock_later();

// Runs `work` on the main thread, from any thread.
void on_main_thread(std::function<void()> work);

plinth::Result<void> menu_enable(const std::string& menu, const std::string& item, bool enabled);

}  // namespace host::lifecycle
