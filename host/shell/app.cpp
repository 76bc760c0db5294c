// The GTK application: its life from start-up to the end of the loop, and the hooks the host hangs on it.
#include "native.hpp"
#include "trace.hpp"

#include <tolvane/config.hpp>

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>

extern "C" void tolvane_resources_register_resource(void);

namespace host::shell {

App::App(std::unique_ptr<Native> native) : native_(std::move(native)) {}
App::~App() = default;

plinth::Result<void> App::create_main_window(const std::string& data_folder) {
    return make_main_window(*this, data_folder);
}

void App::emit(std::string_view name, const Json& payload) { emit_to_page(*this, name, payload); }

GtkWindow* App::main_window() { return native_->window; }

void App::request_exit() {
    auto& native = *native_;
    native.exit_requested = true;
    if (native.hooks.run_event) native.hooks.run_event(*this, RunEvent::exit_requested);
    g_application_quit(G_APPLICATION(native.application));
}

namespace {

void on_startup(GApplication*, App* app) {
    auto& native = app->native();
    // Held for the life of the loop: the program goes on without a window (its tray stays), and it
    // ends only when asked to.
    g_application_hold(G_APPLICATION(native.application));
    // Window managers that draw a window's own icon (title bars, task lists, the window switcher)
    // otherwise show a generic one; the installed icon theme has the program's mark by this name.
    gtk_window_set_default_icon_name(std::string(tolvane::config::product_name).c_str());
    if (!native.hooks.setup) return;
    trace_moment("set-up began");
    auto done = native.hooks.setup(*app);
    if (!done.ok()) {
        std::fprintf(stderr, "fatal: the set-up of %s failed: %s\n", tolvane::config::product_name.data(),
                     done.error().c_str());
        std::exit(1);
    }
    trace_moment("set-up done");
}

void on_activate(GApplication*, App* app) {
    static bool ready = false;  // the application is started once; later activations are no new start
    if (ready) return;
    ready = true;
    if (app->native().hooks.run_event) app->native().hooks.run_event(*app, RunEvent::ready);
}

void on_shutdown(GApplication*, App* app) {
    if (app->native().hooks.run_event) app->native().hooks.run_event(*app, RunEvent::exit);
}

gboolean on_signal(gpointer data) {
    static_cast<App*>(data)->request_exit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run(const Options& options, Hooks hooks) {
    tolvane_resources_register_resource();

    auto native = std::make_unique<App::Native>();
    native->options = options;
    native->hooks = std::move(hooks);
    // Non-unique: a single running copy is the host's own business (its lock file), not D-Bus's.
    native->application = gtk_application_new(std::string(tolvane::config::identifier).c_str(),
                                              G_APPLICATION_NON_UNIQUE);
    if (!native->application) {
        std::fprintf(stderr, "fatal: could not build the application\n");
        return 1;
    }
    g_set_application_name(std::string(tolvane::config::product_name).c_str());
    // Never destroyed: commands still in flight at exit may reach it from their threads.
    auto* app = new App(std::move(native));
    GApplication* application = G_APPLICATION(app->native().application);
    g_signal_connect(application, "startup", G_CALLBACK(on_startup), app);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), app);
    g_signal_connect(application, "shutdown", G_CALLBACK(on_shutdown), app);
    // A polite kill from the desktop or a test is an exit request like Quit.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, on_signal, app);

    // The program's own arguments are read by the host; GTK sees none of them.
    char* arguments[] = {const_cast<char*>(tolvane::config::product_name.data()), nullptr};
    return g_application_run(application, 1, arguments);
}

}  // namespace host::shell
