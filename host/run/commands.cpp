// Every command the page can call, one row each: its name, where it runs, its handler, and the names
// of the handler's arguments in order (their types are the handler's parameter types). A handler only
// picks the shared state (or the running application) it needs and calls its module; the page's
// mirror of this table lives in page/src/host/commands.ts. Adding a command is always the same two
// edits: a handler and its row here, and its row in the mirror. No module knows this table.
#include "commands.hpp"

#include <desktop/exit_files.hpp>
#include <dialog/dialog.hpp>
#include <disk/disk.hpp>
#include <engine/engine.hpp>
#include <instance/instance.hpp>
#include <launch/launch.hpp>
#include <lifecycle/host.hpp>
#include <locks/locks.hpp>
#include <log/log.hpp>
#include <login/autostart.hpp>
#include <login/login.hpp>
#include <net/get.hpp>
#include <net/local.hpp>
#include <net/natpmp.hpp>
#include <net/stun.hpp>
#include <net/stun_filtering.hpp>
#include <net/stun_hairpin.hpp>
#include <net/upnp.hpp>
#include <paths/paths.hpp>
#include <process/commands.hpp>
#include <registry/registry.hpp>
#include <shell/shell.hpp>
#include <window/window.hpp>

namespace host::run {

namespace {

// Runs on the main thread, per its row. The context is not needed.
plinth::Result<void> menu_enable(Context&, std::string menu, std::string item, bool enabled) {
    return lifecycle::menu_enable(menu, item, enabled);
}

plinth::Result<void> lifecycle_exit(Context& context) {
    // Without a running application this still succeeds and does nothing. Otherwise it only asks
    // for the exit and answers at once.
    if (context.app != nullptr) context.app->request_exit();
    return {};
}

// The window the panels are modal for, read on the main thread when a panel goes up.
std::function<GtkWindow*()> main_window_of(Context& context) {
    // The application pointer is captured rather than the window, so the window is looked up when
    // the panel goes up, not when the pool takes the command. A missing application gives a null
    // window.
    shell::App* app = context.app;
    return [app]() -> GtkWindow* { return app ? app->main_window() : nullptr; };
}

plinth::Result<std::vector<std::string>> dialog_open(Context& context, bool folder, bool either, bool multiple,
                                                     std::string start, std::string kind,
                                                     std::vector<std::string> extensions) {
    // The dialogs run on the pool, and the window is fetched on the main thread through the
    // captured function.
    return dialog::dialog_open(main_window_of(context), folder, either, multiple, start, kind, extensions);
}

plinth::Result<std::string> dialog_save(Context& context, std::string start, std::string name, std::string kind,
                                        std::vector<std::string> extensions) {
    // Uses the same window lookup as dialog_open.
    return dialog::dialog_save(main_window_of(context), start, name, kind, extensions);
}

plinth::Result<void> window_revealed(Context& context) {
    // Marks the shared window::Revealed state. The command has no answer of its own.
    window::window_revealed(context.states.get<window::Revealed>());
    return {};
}

plinth::Result<std::string> window_webview_version(Context&) { return window::window_webview_version(); }

plinth::Result<void> window_resize_drag(Context& context, std::string edge) {
    // Looks up the window at call time; this row runs on the main thread. Without an application
    // it passes nullptr.
    window::window_resize_drag(context.app ? context.app->main_window() : nullptr, edge);
    return {};
}

// Answers from the shared paths::Paths state rather than looking anything up again.
plinth::Result<paths::Paths> paths_status(Context& context) {
    return paths::status(context.states.get<paths::Paths>());
}

// Each process command only passes the page's arguments on to the process module.
plinth::Result<void> process_open(Context&, std::string target) { return process::process_open(target); }

plinth::Result<void> process_start(Context&, std::string program, std::vector<std::string> args) {
    return process::process_start(program, args);
}

// Answers a process::Output, unlike process_run, which answers a 32-bit number.
plinth::Result<process::Output> process_output(Context&, std::string program, std::vector<std::string> args) {
    return process::process_output(program, args);
}

plinth::Result<std::int32_t> process_run(Context&, std::string program, std::vector<std::string> args) {
    return process::process_run(program, args);
}

// Runs on the main thread and takes no arguments.
plinth::Result<std::uint32_t> process_id(Context&) { return process::process_id(); }

// Drains the instance queue. The answer goes out as {"items": [...], "dropped": n}, and the drop
// count starts again at zero.
plinth::Result<queue::Drained<instance::Request>> instance_take(Context& context) {
    return instance::instance_take(context.states.get<instance::Instance>());
}

// Reads the shared login::Login state on the main thread.
plinth::Result<login::Launch> login_launch(Context& context) {
    return login::login_launch(context.states.get<login::Login>());
}

// The page names no program here: the executable path comes from the shared paths state.
plinth::Result<std::string> login_status(Context& context) {
    return login::login_status(context.states.get<paths::Paths>().executable);
}

// Registers the same executable that login_status checks.
plinth::Result<void> login_register(Context& context) {
    return login::login_register(context.states.get<paths::Paths>().executable);
}

// Needs no shared state.
plinth::Result<void> login_unregister(Context&) { return login::login_unregister(); }

plinth::Result<void> login_settings(Context&) { return login::login_settings(); }

// Answers null when launch::opens finds nothing for the name.
plinth::Result<std::optional<std::string>> launch_opens(Context&, std::string name) { return launch::opens(name); }

// The page supplies only name and app; paths::installer is added here as the third argument.
plinth::Result<void> launch_claim(Context&, std::string name, std::string app) {
    return launch::claim(name, app, paths::installer);
}

// No registry here: every registry command fails alike, whatever its arguments.
plinth::Result<std::optional<std::string>> registry_get(Context&, std::string, std::string, std::string) {
    // The parameters are unnamed because the answer never depends on them. The row still lists
    // root, key and name.
    return registry::unavailable();
}

// The same error is converted to each command's own result type.
plinth::Result<std::optional<std::vector<std::uint8_t>>> registry_get_binary(Context&, std::string, std::string,
                                                                            std::string) {
    return registry::unavailable();
}

// Fails the same way as the other registry commands.
plinth::Result<bool> registry_set(Context&, std::string, std::string, std::string) { return registry::unavailable(); }

// Fails the same way as the other registry commands.
plinth::Result<bool> registry_delete(Context&, std::string, std::string) { return registry::unavailable(); }

// Fails the same way as the other registry commands.
plinth::Result<bool> registry_delete_key(Context&, std::string) { return registry::unavailable(); }

// Fails even though it takes no arguments.
plinth::Result<void> registry_notify(Context&) { return registry::unavailable(); }

// Never reaches the Opener JSON form.
plinth::Result<std::optional<registry::Opener>> registry_opens(Context&, std::string) {
    return registry::unavailable();
}

// Has no answer beyond success.
plinth::Result<void> log_stick(Context&, std::string text) {
    log::log_stick(text);
    return {};
}

// Has no answer beyond success.
plinth::Result<void> log_line(Context&, std::string text) {
    log::log_line(text);
    return {};
}

// Runs on the pool, unlike the other log commands, and answers the text that log_start returns.
plinth::Result<std::string> log_start(Context&, std::string folder) { return log::log_start(folder); }

// Answers the engine's queued lines and its drop count, taken from the shared engine state on the
// main thread.
plinth::Result<queue::Drained<std::string>> engine_take(Context& context) {
    return engine::engine_take(context.states.get<engine::Engine>());
}

// Hands one line to the shared engine state and answers that call's result.
plinth::Result<void> engine_send(Context& context, std::string line) {
    return engine::engine_send(context.states.get<engine::Engine>(), line);
}

// Reads the engine state on the main thread, like the other engine commands.
plinth::Result<engine::EngineStatus> engine_status(Context& context) {
    return engine::engine_status(context.states.get<engine::Engine>());
}

// Records the path and text in the shared desktop::ExitFiles state and always succeeds.
plinth::Result<void> desktop_exit_hold(Context& context, std::string path, std::string text) {
    desktop::desktop_exit_hold(context.states.get<desktop::ExitFiles>(), path, text);
    return {};
}

// Network commands run on the pool because they block.
plinth::Result<std::vector<net::Interface>> net_interfaces(Context&) { return net::interfaces(); }

// Answers a list of texts.
plinth::Result<std::vector<std::string>> net_resolve(Context&, std::string name) { return net::resolve(name); }

// An unsigned 8-bit family and a 16-bit port are checked when the arguments are read. For example,
// a port of 70000, -1 or 1.0 is refused before this handler runs.
plinth::Result<net::Bindings> net_stun(Context&, std::vector<std::string> servers, std::uint8_t family,
                                       std::uint16_t port, std::uint64_t seconds) {
    return net::stun(servers, family, port, seconds);
}

// Reading the argument as an IpAddress makes IpAddress::parse accept only strict address forms.
// The address then travels on as the page wrote it, not as its bytes.
plinth::Result<std::string> net_local(Context&, IpAddress toward) { return net::local(toward.text); }

plinth::Result<net::Bindings> net_stun_filtering(Context&, std::string server, std::uint8_t family, std::uint16_t port,
                                                 std::uint64_t seconds) {
    // Takes one server where net_stun takes a list.
    return net::stun_filtering(server, family, port, seconds);
}

plinth::Result<net::Hairpin> net_stun_hairpin(Context&, std::string server, std::uint8_t family, std::uint16_t port,
                                              std::uint64_t seconds) {
    // Takes the same arguments as net_stun_filtering but answers a net::Hairpin.
    return net::stun_hairpin(server, family, port, seconds);
}

plinth::Result<net::NatPmp> net_natpmp(Context&, IpAddress gateway, std::uint64_t seconds) {
    // Like net_local, the gateway is checked as an address and passed on as text.
    return net::natpmp(gateway.text, seconds);
}

// Needs only the number of seconds.
plinth::Result<net::Upnp> net_upnp(Context&, std::uint64_t seconds) { return net::upnp(seconds); }

// Certificates are always checked against the system's store here; no caller can widen that.
plinth::Result<std::string> net_get(Context&, std::string url, std::uint64_t limit, std::uint64_t seconds,
                                    std::optional<std::string> save) {
    // The request is built in field order: url, limit, seconds, save. save may be null or left
    // out, and either way it arrives as an empty optional.
    return net::get({std::move(url), limit, seconds, std::move(save)});
}

plinth::Result<void> lock_release(Context& context, std::string path) {
    // Releasing has no answer beyond success.
    context.states.get<locks::Locks>().release(path);
    return {};
}

plinth::Result<std::string> lock_take(Context& context, std::string path) {
    // Runs on the pool like lock_release and answers the text from take.
    return context.states.get<locks::Locks>().take(path);
}

// Each disk command passes the path on to the disk module.
plinth::Result<disk::Access> disk_access(Context&, std::string path) { return disk::access(path); }

// Answers the space as an unsigned 64-bit number.
plinth::Result<std::uint64_t> disk_space(Context&, std::string path) { return disk::space(path); }

// Answers nothing beyond success or the module's error.
plinth::Result<void> disk_rmtree(Context&, std::string path) { return disk::rmtree(path); }

// The source comes first, as in the row's names.
plinth::Result<void> disk_copy(Context&, std::string source, std::string destination) {
    return disk::copy(source, destination);
}

// Answers nothing beyond success or the module's error.
plinth::Result<void> disk_hide(Context&, std::string path) { return disk::hide(path); }

// Answers nothing beyond success or the module's error.
plinth::Result<void> disk_mkdir(Context&, std::string path) { return disk::mkdir(path); }

// data must be a JSON list of whole numbers from 0 to 255. For example, [104, 105] writes two
// bytes, and 256 is refused.
plinth::Result<void> disk_write(Context&, std::string path, std::vector<std::uint8_t> data) {
    return disk::write(path, data);
}

// Wrapping the result in Bytes sends the answer as raw bytes rather than a JSON value.
plinth::Result<Bytes> disk_read(Context&, std::string path) {
    auto bytes = disk::read(path);
    // The module's error passes on unchanged.
    if (!bytes.ok()) return std::move(bytes).take_error();
    return Bytes{std::move(bytes).value()};
}

// Answers the module's disk::FileStat.
plinth::Result<disk::FileStat> disk_stat(Context&, std::string path) { return disk::stat(path); }

// Answers one disk::DirEntry per entry the module lists.
plinth::Result<std::vector<disk::DirEntry>> disk_readdir(Context&, std::string path) { return disk::readdir(path); }

}  // namespace

// Each name here must match its row in the page's mirror. Runs::main rows answer on the main
// thread and Runs::pool rows on a worker.
const Table& commands() {
    // A function-local static is built once, on the first call, and that first build is safe
    // against threads by the language's rules.
    static const Table table{
        command("menu_enable", Runs::main, menu_enable, "menu", "item", "enabled"),
        command("lifecycle_exit", Runs::main, lifecycle_exit),
        command("process_open", Runs::pool, process_open, "target"),
        command("process_start", Runs::pool, process_start, "program", "args"),
        command("process_output", Runs::pool, process_output, "program", "args"),
        command("process_run", Runs::pool, process_run, "program", "args"),
        command("process_id", Runs::main, process_id),
        command("dialog_save", Runs::pool, dialog_save, "start", "name", "kind", "extensions"),
        command("dialog_open", Runs::pool, dialog_open, "folder", "either", "multiple", "start",
                "kind", "extensions"),
        command("net_interfaces", Runs::pool, net_interfaces),
        command("net_resolve", Runs::pool, net_resolve, "name"),
        command("net_stun", Runs::pool, net_stun, "servers", "family", "port", "seconds"),
        command("net_local", Runs::pool, net_local, "toward"),
        command("net_stun_filtering", Runs::pool, net_stun_filtering, "server", "family", "port", "seconds"),
        command("net_stun_hairpin", Runs::pool, net_stun_hairpin, "server", "family", "port", "seconds"),
        command("net_natpmp", Runs::pool, net_natpmp, "gateway", "seconds"),
        command("net_upnp", Runs::pool, net_upnp, "seconds"),
        command("net_get", Runs::pool, net_get, "url", "limit", "seconds", "save"),
        command("instance_take", Runs::main, instance_take),
        command("window_resize_drag", Runs::main, window_resize_drag, "edge"),
        command("window_webview_version", Runs::main, window_webview_version),
        command("window_revealed", Runs::main, window_revealed),
        command("paths_status", Runs::main, paths_status),
        command("lock_release", Runs::pool, lock_release, "path"),
        command("lock_take", Runs::pool, lock_take, "path"),
        command("login_launch", Runs::main, login_launch),
        command("login_status", Runs::pool, login_status),
        command("login_register", Runs::pool, login_register),
        command("login_unregister", Runs::pool, login_unregister),
        command("login_settings", Runs::pool, login_settings),
        command("launch_opens", Runs::pool, launch_opens, "name"),
        command("launch_claim", Runs::pool, launch_claim, "name", "app"),
        command("registry_get", Runs::main, registry_get, "root", "key", "name"),
        command("registry_get_binary", Runs::main, registry_get_binary, "root", "key", "name"),
        command("registry_set", Runs::main, registry_set, "key", "name", "value"),
        command("registry_delete", Runs::main, registry_delete, "key", "name"),
        command("registry_delete_key", Runs::main, registry_delete_key, "key"),
        command("registry_notify", Runs::main, registry_notify),
        command("registry_opens", Runs::main, registry_opens, "name"),
        command("log_stick", Runs::main, log_stick, "text"),
        command("log_line", Runs::main, log_line, "text"),
        command("log_start", Runs::pool, log_start, "folder"),
        command("engine_take", Runs::main, engine_take),
        command("engine_send", Runs::main, engine_send, "line"),
        command("engine_status", Runs::main, engine_status),
        command("desktop_exit_hold", Runs::main, desktop_exit_hold, "path", "text"),
        command("disk_access", Runs::pool, disk_access, "path"),
        command("disk_space", Runs::pool, disk_space, "path"),
        command("disk_rmtree", Runs::pool, disk_rmtree, "path"),
        command("disk_copy", Runs::pool, disk_copy, "source", "destination"),
        command("disk_hide", Runs::pool, disk_hide, "path"),
        command("disk_mkdir", Runs::pool, disk_mkdir, "path"),
        command("disk_write", Runs::pool, disk_write, "path", "data"),
        command("disk_read", Runs::pool, disk_read, "path"),
        command("disk_stat", Runs::pool, disk_stat, "path"),
        command("disk_readdir", Runs::pool, disk_readdir, "path"),
    };
    // The table lives for the rest of the program, so the reference stays valid.
    return table;
}

}  // namespace host::run
