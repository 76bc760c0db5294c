#include "run.hpp"

#include "commands.hpp"
#include "setup.hpp"

#include <log/panic.hpp>
#include <shell/drawing.hpp>

namespace host::run {

int run(int argc, const char* const* argv) {
    // Before anything else, so that any fatal error of the host leaves its line in the log.
    log::log_panics();
    // Before the first thread: it changes the environment.
    shell::skip_unused_gl();

    // Never destroyed: commands still in flight when the program ends are abandoned, not waited for.
    auto* line = new CommandLine(read_command_line(argc, argv));
    auto* states = new States();
    auto* runtime = new Runtime();
    auto* host = new Host{*states, *line};
    auto* dispatcher = new Dispatcher(commands(), Context{*states}, *runtime);

    register_states(*states);

    // Before the shell opens the display: a process that leaves here never needs one.
    auto settled = settle(*host);
    if (!settled) return 0;

    shell::Hooks hooks;
    hooks.setup = [host, dispatcher, settled = std::move(*settled)](shell::App& app) {
        dispatcher->attach(app);
        return setup(app, *host, settled);
    };
    hooks.run_event = [host](shell::App& app, shell::RunEvent event) { on_run_event(app, *host, event); };
    hooks.window_event = [host](shell::App& app, shell::WindowEvent& event) { on_window_event(app, *host, event); };
    hooks.dispatch = [dispatcher](std::string_view name, const Json& args, Respond respond) {
        return dispatcher->dispatch(name, args, std::move(respond));
    };
    return shell::run(shell::Options{line->automation}, std::move(hooks));
}

}  // namespace host::run
