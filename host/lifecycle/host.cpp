#include "host.hpp"

#include "lifecycle.hpp"

#include <shell/native.hpp>
#include <tolvane/config.hpp>

#include <filesystem>

namespace host::lifecycle {

plinth::Result<void> install(run::States& states, shell::App& app) {
    auto& life = states.add<Lifecycle>(Shell{
        [&app] { return app.native().window; },
        [&app] { return app.native().view; },
        [&app](const std::string& payload) { app.emit("menu", payload); },
        [&app] { app.request_exit(); },
        &states.get<window::Revealed>(),
    });
    // The tray draws its icon into the user's runtime folder: it is made anew at each start.
    std::string icons = (std::filesystem::path(g_get_user_runtime_dir()) /
                         (std::string(tolvane::config::product_name) + "-icons"))
                            .string();
    auto tray = life.tray_install(icons);
    if (!tray) return tray;
    return life.menu_install();
}

void attach(run::States& states, shell::App& app) {
    auto& native = app.native();
    if (native.window != nullptr) states.get<Lifecycle>().attach(native.window, native.content);
}

bool close_requested(run::States& states, shell::App& app) {
    GtkWindow* window = app.native().window;
    return window != nullptr && states.get<Lifecycle>().window_close_requested(window);
}

void bring_forward(run::States& states) {
    if (states.has<Lifecycle>()) states.get<Lifecycle>().bring_forward();
}

void hide_dock_later(run::States& states) {
    // An idle source, not on_main_thread: asked on the main thread during setup, that would run at
    // once, before the window exists; the loop gets idle only after the window is made.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            auto& states = *static_cast<run::States*>(data);
            if (states.has<Lifecycle>()) states.get<Lifecycle>().dock(false);
            return G_SOURCE_REMOVE;
        },
        &states, nullptr);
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

plinth::Result<void> menu_enable(run::Context& context, std::string menu, std::string item, bool enabled) {
    return context.states.get<Lifecycle>().menu_enable(menu, item, enabled);
}

plinth::Result<void> lifecycle_exit(run::Context& context) {
    if (context.app != nullptr) context.app->request_exit();
    return {};
}

}  // namespace host::lifecycle
