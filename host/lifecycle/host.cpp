#include "host.hpp"

#include "lifecycle.hpp"

#include <shell/native.hpp>
#include <tolvane/config.hpp>

#include <filesystem>

namespace host::lifecycle {

namespace {

// Made at setup and never destroyed: menus and the tray may still be in use as the loop ends.
// Touched only on the main thread.
Lifecycle* the_lifecycle = nullptr;

}  // namespace

plinth::Result<void> install(shell::App& app, window::Revealed& revealed) {
    if (the_lifecycle != nullptr) return plinth::fail("the lifecycle is installed already");
    the_lifecycle = new Lifecycle(Shell{
        [&app] { return app.native().window; },
        [&app] { return app.native().view; },
        [&app](const std::string& payload) { app.emit("menu", payload); },
        [&app] { app.request_exit(); },
        &revealed,
    });
    // The tray draws its icon into the user's runtime folder: it is made anew at each start.
    std::string icons = (std::filesystem::path(g_get_user_runtime_dir()) /
                         (std::string(tolvane::config::product_name) + "-icons"))
                            .string();
    auto tray = the_lifecycle->tray_install(icons);
    if (!tray) return tray;
    return the_lifecycle->menu_install();
}

void attach(shell::App& app) {
    auto& native = app.native();
    if (the_lifecycle != nullptr && native.window != nullptr) the_lifecycle->attach(native.window, native.content);
}

bool close_requested(shell::App& app) {
    GtkWindow* window = app.native().window;
    return the_lifecycle != nullptr && window != nullptr && the_lifecycle->window_close_requested(window);
}

void bring_forward() {
    if (the_lifecycle != nullptr) the_lifecycle->bring_forward();
}

void hide_dock_later() {
    // An idle source, not on_main_thread: asked on the main thread during setup, that would run at
    // once, before the window exists; the loop gets idle only after the window is made.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer) {
            if (the_lifecycle != nullptr) the_lifecycle->dock(false);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

void on_main_thread(std::function<void()> work) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

plinth::Result<void> menu_enable(const std::string& menu, const std::string& item, bool enabled) {
    if (the_lifecycle == nullptr) return plinth::fail("no menu " + menu + ": the menus are not built");
    return the_lifecycle->menu_enable(menu, item, enabled);
}

}  // namespace host::lifecycle
