#include "setup.hpp"

#include <desktop/exit_files.hpp>
#include <engine/engine.hpp>
#include <install/install.hpp>
#include <instance/instance.hpp>
#include <instance/opened.hpp>
#include <lifecycle/host.hpp>
#include <locks/locks.hpp>
#include <log/log.hpp>
#include <login/login.hpp>
#include <paths/paths.hpp>
#include <tolvane/config.hpp>
#include <window/revealed.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

namespace host::run {

void log_line(const std::string& message) { log::host(message); }

void register_states(States& states) {
    // In this order, each as its module lands: Engine, Instance, Locks, ExitFiles, Revealed, Login.
    // Paths follows in the setup step, once it is known.
    states.add<engine::Engine>();
    states.add<instance::Instance>();
    states.add<locks::Locks>();
    states.add<desktop::ExitFiles>();
    states.add<window::Revealed>();
    states.add<login::Login>();
}

namespace {

// How long the listener waits for the main loop to take a hand-over in. A loop that does not get
// to it in this time is busy ending (an engine that will not stop holds it up to 2 s).
constexpr std::chrono::seconds handover_wait{3};

// What a later copy hands over arrives on the listener's thread; it is taken in on the main
// thread like any other arrival, and the later copy hears that it was only once it has been. A
// copy started without arguments only asks for the window. Once the program is quitting, or when
// the loop never gets to it, nothing is taken, and the later copy carries on by itself.
bool handed_over(States& states, std::vector<std::string> args) {
    struct Handover {
        std::mutex mutex;
        std::condition_variable settled;
        bool done = false;
        bool taken = false;
        bool abandoned = false;  // the listener stopped waiting: the work must not run late
    };
    auto handover = std::make_shared<Handover>();
    lifecycle::on_main_thread([&states, handover, args = std::move(args)] {
        std::lock_guard lock(handover->mutex);
        if (handover->abandoned) return;
        auto& arrivals = states.get<instance::Instance>();
        if (arrivals.taking()) {
            if (args.empty())
                lifecycle::bring_forward();
            else
                instance::arrive(arrivals, "open", instance::opened(args), [] { lifecycle::bring_forward(); });
            handover->taken = true;
        }
        handover->done = true;
        handover->settled.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    if (!handover->settled.wait_for(lock, handover_wait, [&] { return handover->done; })) {
        handover->abandoned = true;
        return false;
    }
    return handover->taken;
}

// The engine sits beside the program's executable.
plinth::Result<std::string> engine_folder(const paths::Platform& platform) {
    auto folder = paths::resource_folder(platform);
    if (!folder.ok()) return std::move(folder).take_error();
    return folder->string();
}

}  // namespace

// Order matters: the places come first, since everything after needs them; a process that only puts
// a newer copy in place, or finds another copy running, leaves before anything is shown, and the
// places are registered for the commands only after those checks (in `setup`).
std::optional<Settled> settle(Host& host) {
    auto platform = paths::this_platform();
    auto found = paths::locate(platform, log_line);
    log::stick_at(found.home, tolvane::config::product_name);

    // Started only to put this newer copy in place of an old one: that is all this process does.
    if (install::start({host.line.rest, found.executable, found.data})) return std::nullopt;

    auto& instance = host.states.get<instance::Instance>();
    instance::StartContext arrivals;
    arrivals.args = host.line.rest;
    arrivals.data = found.data;
    std::error_code unknown;
    arrivals.cwd = std::filesystem::current_path(unknown).string();
    arrivals.on_handoff = [&states = host.states](std::vector<std::string> args) {
        return handed_over(states, std::move(args));
    };
    // Another copy runs: it has this one's arguments now, and this one leaves before showing anything.
    if (instance::start(instance, arrivals)) return std::nullopt;

    // However this process exits from here on (the loop's end, a fatal set-up, a display that can't
    // be opened), later copies stop finding its socket; one that is killed leaves it, and the next
    // copy puts its own in its place.
    static instance::Instance* staying = &instance;
    std::atexit([] { staying->withdraw(); });
    return Settled{std::move(platform), std::move(found)};
}

// The engine, the tray and the menus come last, and a failure of the tray or menus is fatal.
plinth::Result<void> setup(shell::App& app, Host& host, const Settled& settled) {
    login::start(host.states.get<login::Login>(),
                 login::StartContext{host.line.rest, log_line, lifecycle::hide_dock_later});
    const auto& places = host.states.add<paths::Paths>(settled.places);
    engine::engine_start(host.states.get<engine::Engine>(),
                         engine::Setup{engine_folder(settled.platform), places.data, places.state});

    return lifecycle::install(app, host.states.get<window::Revealed>());
}

void on_run_event(shell::App& app, Host& host, shell::RunEvent event) {
    switch (event) {
    case shell::RunEvent::ready: {
        auto made = app.create_main_window(host.states.get<paths::Paths>().data);
        // The program goes on without a window: its tray and menus still work.
        if (made.ok())
            lifecycle::attach(app);
        else
            std::fprintf(stderr, "could not make the window: %s\n", made.error().c_str());
        // The loop runs right after this, so what a later copy hands over is taken in at once.
        host.states.get<instance::Instance>().serve();
        break;
    }
    case shell::RunEvent::exit_requested:
        // From here on the page will take no more arrivals: a later copy is told so instead.
        host.states.get<instance::Instance>().stop_taking();
        engine::engine_stop(host.states.get<engine::Engine>());
        break;
    case shell::RunEvent::exit:
        // The page's last texts are written before the engine's last stop.
        host.states.get<instance::Instance>().stop_taking();
        desktop::desktop_exit_write(host.states.get<desktop::ExitFiles>());
        engine::engine_stop(host.states.get<engine::Engine>());
        break;
    }
}

void on_window_event(shell::App& app, Host& /*host*/, shell::WindowEvent& event) {
    // Closing the window never ends the program: it hides (or leaves full screen).
    if (event.kind == shell::WindowEvent::Kind::close_requested && lifecycle::close_requested(app))
        event.prevent_close = true;
}

}  // namespace host::run
