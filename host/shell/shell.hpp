// The desktop shell: the GTK application, its one window with the web view, and the bridge between
// the page and the host. This header is free of GTK so the program's spine can stay plain C++.
#pragma once

#include "answer.hpp"

#include <plinth/result.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _GtkWindow GtkWindow;

namespace host::shell {

// Application-level events, on the main thread.
enum class RunEvent {
    ready,           // once, right after the setup step
    exit_requested,  // something asked the program to quit; the exit goes ahead
    exit,            // the event loop is ending
};

// Events of the window `main`, on the main thread. They also reach the page's listeners.
struct WindowEvent {
    enum class Kind { close_requested, moved, resized, focused, unfocused };
    Kind kind;
    bool prevent_close = false;  // set by a handler to keep the window from being destroyed
};

class App;

struct Hooks {
    // Runs once when the event loop is ready; an error is fatal.
    std::function<plinth::Result<void>(App&)> setup;
    std::function<void(App&, RunEvent)> run_event;
    std::function<void(App&, WindowEvent&)> window_event;
    // Hands a page call to the host's commands: false when no command has the name. `respond` may be
    // called from any thread; the shell answers the page on its own thread.
    std::function<bool(std::string_view name, const Json& args, Respond respond)> dispatch;
};

struct Options {
    bool automation = false;  // let WebKitWebDriver drive the web view
};

// The running application, handed to the hooks.
class App {
public:
    // Creates the window `main`, hidden, with the page's entry document in it. The web view keeps its
    // data in `data_folder`, or in WebKit's default place when that is empty.
    plinth::Result<void> create_main_window(const std::string& data_folder);

    // Asks the program to quit with status 0: the run-event handler sees exit_requested, then the loop ends.
    void request_exit();

    // Hands an event to the page's listeners of `name`.
    void emit(std::string_view name, const Json& payload);

    // The window `main`, or null before it is made or when it could not be; read on the main thread.
    GtkWindow* main_window();

    struct Native;
    Native& native() { return *native_; }
    explicit App(std::unique_ptr<Native> native);
    ~App();

private:
    std::unique_ptr<Native> native_;
};

// Builds the application and runs its event loop; answers the process's exit status.
int run(const Options& options, Hooks hooks);

}  // namespace host::shell
