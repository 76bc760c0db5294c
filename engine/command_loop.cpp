/*
 * Runs the engine's line protocol. handle_line cleans a raw line, refuses a leading byte order
 * mark and over-deep JSON, and parses it. It then stops on quit or hands the named command to
 * run_command, whose table picks one handler. Handlers share the identity from init, the folder
 * list, an optional libtorrent session and the Transfers object, and send every reply through emit
 * to the sink. Any exception from a handler becomes one error event, so a bad command never ends
 * the loop.
 */
#include "command_loop.hpp"

#include "alert_description.hpp"
#include "error_events.hpp"
#include "failure_kind.hpp"
#include "identity.hpp"
#include "json_depth.hpp"
#include "line_text.hpp"
#include "runtime_info.hpp"
#include "servers.hpp"
#include "session_settings.hpp"
#include "torrent_description.hpp"
#include "transfers.hpp"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/version.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace engine {

// Holds the libtorrent session; the header declares Session only by name, so lt::session stays out
// of it.
struct Engine::Session {
    explicit Session(lt::settings_pack pack) : session(lt::session_params(std::move(pack))) {}
    lt::session session;
};

namespace {

// Deeper JSON than this is refused as malformed: writing such a value back (an unknown command
// echoes it) would recurse once per level and could run out of stack.
constexpr std::size_t max_json_depth = 512;
constexpr std::size_t malformed_line_characters = 200;
constexpr char32_t byte_order_mark = 0xFEFF;

using Handler = void (Engine::*)(const Event&);

// A missing or non-string path becomes empty text, and its load failure is then reported with the
// path as it was sent.
std::string path_text(const Event& path) { return path.is_string() ? path.get<std::string>() : std::string(); }

std::string text_or_empty(const Event& command, const char* key) {
    const auto found = command.find(key);
    if (found == command.end() || found->is_null()) return "";
    if (found->is_string()) return found->get<std::string>();
    // Any other JSON value is written as its compact text, with invalid UTF-8 replaced, so a name
    // of 5 becomes "5".
    return found->dump(-1, ' ', false, Event::error_handler_t::replace);
}

Event value_or_null(const Event& command, const char* key) {
    const auto found = command.find(key);
    return found == command.end() ? Event() : *found;
}

// A port is a JSON integer from 1 to 65535: no fraction, no exponent, no truth value.
std::optional<int> valid_port(const Event& command) {
    const auto found = command.find("port");
    if (found == command.end()) return std::nullopt;
    // The parser stores non-negative integers as unsigned and negative ones as signed, so both are
    // checked. 80.0 is a float and true a boolean, and both fall through to nullopt, as do 0 and
    // 70000.
    if (found->is_number_unsigned()) {
        const auto port = found->get<std::uint64_t>();
        if (port >= 1 && port <= 65535) return static_cast<int>(port);
    } else if (found->is_number_integer()) {
        const auto port = found->get<std::int64_t>();
        if (port >= 1 && port <= 65535) return static_cast<int>(port);
    }
    return std::nullopt;
}

}  // namespace

Engine::Engine(EventSink sink)
    : sink_(std::move(sink)),
      transfers_(std::make_unique<Transfers>([this](const Event& event) { return emit(event); },
                                             [](const std::string& line) {
                                                 std::fprintf(stderr, "tolvane-engine: %s\n", line.c_str());
                                             })) {}

Engine::~Engine() = default;

void Engine::tick() {
    try {
        transfers_->housekeep();
    } catch (...) {
        // Housekeeping failures go only to standard error, never as events, since tick answers no
        // command.
        std::fprintf(stderr, "tolvane-engine: transfers: %s\n", describe_current_failure().c_str());
    }
}

void Engine::finish() { transfers_->close(); }

bool Engine::emit(const Event& event) { return sink_(event); }

Next Engine::handle_line(std::string_view raw) {
    const LineText line = clean_line(raw);
    // A line that is empty after cleaning gets no reply at all.
    if (line.utf8.empty()) return Next::read_on;

    Event value;
    bool parsed = false;
    // The JSON parser would quietly skip a byte order mark at the start of its input. Only the one
    // that opens the raw line is dropped; any other (a second one, or one after white space) is a
    // character that no JSON text may start with.
    const bool starts_with_bom = line.code_points.front() == byte_order_mark;
    // Depth is checked on the text before parsing, so an over-deep value is never built.
    if (!starts_with_bom && !json_deeper_than(line.utf8, max_json_depth)) {
        value = Event::parse(line.utf8, nullptr, false);
        parsed = !value.is_discarded();
    }
    if (!parsed) {
        Event event = error_event("malformed json");
        event["line"] = first_characters(line.code_points, malformed_line_characters);
        emit(event);
        return Next::read_on;
    }

    Event command_value;  // null: no command
    // Anything but an object, or an object without a command, leaves the command null: [1] gives
    // an unknown-command error whose command is null.
    if (value.is_object()) command_value = value_or_null(value, "command");
    if (command_value.is_string() && command_value.get_ref<const std::string&>() == "quit")
        return Next::stop;

    if (!command_value.is_string()) {
        // A non-string command such as 5 is echoed back as given in the error.
        emit(command_error("unknown command", command_value));
        return Next::read_on;
    }
    run_command(command_value.get<std::string>(), value);
    return Next::read_on;
}

void Engine::run_command(const std::string& name, const Event& command) {
    // Built once on first use and shared by every later call.
    static const std::map<std::string, Handler, std::less<>> table = {
        {"init", &Engine::init},   {"folders", &Engine::folders}, {"session", &Engine::session},
        {"poll", &Engine::poll},   {"stats", &Engine::stats},     {"read", &Engine::read},
        {"add", &Engine::add},     {"stop", &Engine::stop},
        {"transfer_add", &Engine::transfer_add},       {"transfer_pause", &Engine::transfer_pause},
        {"transfer_resume", &Engine::transfer_resume}, {"transfer_check", &Engine::transfer_check},
        {"transfer_remove", &Engine::transfer_remove}, {"transfer_poll", &Engine::transfer_poll},
    };
    const auto handler = table.find(name);
    if (handler == table.end()) {
        emit(command_error("unknown command", name));
        return;
    }
    try {
        (this->*handler->second)(command);
    } catch (...) {
        // Exceptions thrown by the sink inside emit land here too, so a failed write becomes this
        // one error event, as the command loop test shows.
        emit(command_error(describe_current_failure(), name));
    }
}

Event Engine::ready_event() const {
    Event event;
    event["event"] = "ready";
    event["libtorrent"] = lt::version();
    event["webtorrent"] = offers_webtorrent();
    event["runtime"] = runtime_text();
    event["frozen"] = frozen;
    event["client"] = client_name(name_, version_);
    event["fingerprint"] = peer_fingerprint(version_);
    event["centralized_servers"] = servers_object(default_servers());
    event["paths"] = paths_;
    return event;
}

void Engine::init(const Event& command) {
    name_ = text_or_empty(command, "name");
    version_ = text_or_empty(command, "version");
    const Event paths = value_or_null(command, "paths");
    // A paths value that is not an object is replaced by an empty one; a second init overwrites
    // name, version and paths.
    paths_ = paths.is_object() ? paths : Event::object();
    emit(ready_event());
}

void Engine::folders(const Event& command) {
    std::vector<std::string> kept;
    const Event list = value_or_null(command, "folders");
    // Non-string items are dropped without an error, so ["/a", 3] keeps only "/a"; a missing or
    // non-array list clears the folders.
    if (list.is_array())
        for (const auto& item : list)
            if (item.is_string()) kept.push_back(item.get<std::string>());
    folders_ = std::move(kept);
    Event event;
    event["event"] = "folders";
    event["folders"] = folders_;
    emit(event);
    // Transfers gets the new list after the reply, together with the client name and peer
    // fingerprint also used for sessions.
    transfers_->set_folders(folders_, {client_name(name_, version_), peer_fingerprint(version_)});
}

void Engine::session(const Event& command) {
    const auto port = valid_port(command);
    if (!port) {
        emit(command_error("a session needs a port from 1 to 65535", "session"));
        return;
    }
    // The old session is destroyed before the new one is built, so two never exist at once, even
    // when both would use the same port.
    session_.reset();
    const SessionIdentity identity{client_name(name_, version_), peer_fingerprint(version_)};
    session_ = std::make_unique<Session>(session_settings(*port, identity));
    Event event;
    event["event"] = "session";
    event["port"] = *port;
    emit(event);
}

void Engine::poll(const Event&) {
    if (!session_) return;
    std::vector<lt::alert*> alerts;
    // pop_alerts empties libtorrent's queue into pointers that stay valid only until the next pop,
    // so each one is described within this loop.
    session_->session.pop_alerts(&alerts);
    for (const lt::alert* alert : alerts)
        if (!emit(describe_alert(*alert))) return;  // nobody is reading any more
}

void Engine::stats(const Event&) {
    if (!session_) return;
    // Both calls only ask libtorrent to post alerts from its own thread; those alerts reach the
    // host on a later poll, and nothing is written now.
    session_->session.post_session_stats();
    session_->session.post_dht_stats();
}

void Engine::read(const Event& command) {
    const Event path = value_or_null(command, "path");
    auto torrent = load_torrent(path_text(path));
    if (!torrent) {
        Event event = command_error("not a torrent file: " + torrent.error(), "read");
        event["path"] = path;
        emit(event);
        return;
    }
    Event event;
    event["event"] = "read";
    event["path"] = path;
    describe_torrent(**torrent, event);
    emit(event);
}

void Engine::add(const Event& command) {
    if (!session_) {
        emit(command_error("no session to add a torrent to", "add"));
        return;
    }
    const Event path = value_or_null(command, "path");
    auto torrent = load_torrent(path_text(path));
    bool ok = torrent.ok();
    std::string failure = ok ? std::string() : torrent.error();
    Event added;
    if (ok) {
        // Described before the session holds it: from then on libtorrent's own thread owns it too.
        added["event"] = "added";
        added["path"] = path;
        describe_torrent(**torrent, added);
        try {
            lt::add_torrent_params params;
            params.ti = std::move(*torrent);
            params.save_path = std::filesystem::temp_directory_path().string();
            // upload_mode makes libtorrent add the torrent without requesting pieces; the save
            // path is the system temporary directory.
            params.flags = lt::torrent_flags::default_flags | lt::torrent_flags::upload_mode;
            session_->session.add_torrent(std::move(params));
        } catch (const std::exception& error) {
            // A throw from add_torrent is reported through the same error event as a load failure,
            // and the added event is not sent.
            ok = false;
            failure = error.what();
        }
    }
    if (!ok) {
        Event event = command_error("could not add the torrent: " + failure, "add");
        event["path"] = path;
        emit(event);
        return;
    }
    emit(added);
}

void Engine::stop(const Event&) {
    // With no session, stop is silent; otherwise the session is destroyed before stopped is
    // written.
    if (!session_) return;
    session_.reset();
    Event event;
    event["event"] = "stopped";
    emit(event);
}

void Engine::transfer_add(const Event& command) { transfers_->add(command); }
void Engine::transfer_pause(const Event& command) { transfers_->pause(command); }
void Engine::transfer_resume(const Event& command) { transfers_->resume(command); }
void Engine::transfer_check(const Event& command) { transfers_->check(command); }
void Engine::transfer_remove(const Event& command) { transfers_->remove(command); }
void Engine::transfer_poll(const Event& command) { transfers_->poll(command); }

}  // namespace engine
