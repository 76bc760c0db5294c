#include "transfers.hpp"

#include "error_events.hpp"
#include "kept_port.hpp"
#include "torrent_store.hpp"
#include "transfer_settings.hpp"
#include "whole_size.hpp"

#include <libtorrent/load_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <thread>

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Torrents that changed are saved this often, so that a crash loses at most this much progress.
constexpr auto save_interval = 10s;
constexpr auto folder_check_interval = 1s;
// Within the 2 seconds the host allows from quit to its kill, the session still needs time to
// tell the trackers and close after the torrents are saved.
constexpr auto save_budget_at_close = 800ms;
constexpr auto save_budget_at_unload = 1500ms;

// Torrents are never queued by libtorrent: each runs or is paused because the person said so.
constexpr lt::torrent_flags_t added_flags =
    lt::torrent_flags::default_flags & ~lt::torrent_flags::auto_managed & ~lt::torrent_flags::paused;

Event value_or_null(const Event& command, const char* key) {
    const auto found = command.find(key);
    return found == command.end() ? Event() : *found;
}

std::string text_of(const Event& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

bool is_magnet(const std::string& source) { return source.rfind("magnet:", 0) == 0; }

// The system's text when the folder can't be reached, empty when it is there.
std::string folder_trouble(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return plinth::last_os_error().text;
    if (!S_ISDIR(info.st_mode)) return plinth::os_error(ENOTDIR).text;
    return "";
}

// Undoes what libtorrent does to a torrent whose disk failed: its error, and the upload mode that a
// full disk puts it in, where it only seeds and drops what peers send.
void clear_stop(const lt::torrent_handle& handle) {
    handle.clear_error();
    handle.unset_flags(lt::torrent_flags::upload_mode);
}

Event set_aside_event(const SetAside& file) {
    Event event;
    event["event"] = "transfer_set_aside";
    event["path"] = file.path;
    event["to"] = file.to;
    event["message"] = file.message;
    return event;
}

}  // namespace

Transfers::Transfers(EventSink emit, std::function<void(const std::string&)> log)
    : emit_(std::move(emit)), log_(std::move(log)) {}

Transfers::~Transfers() {
    try {
        close();
    } catch (...) {
        // Ending regardless: what was saved before stays saved.
    }
}

void Transfers::open(const std::string& first_folder, const SessionIdentity& identity) {
    const KeptPort kept = kept_port(session_folder(first_folder), draw_dynamic_port);
    if (!kept.trouble.empty()) log_("transfers: " + kept.trouble);
    port_ = kept.port;
    session_ = std::make_unique<lt::session>(transfer_session_params(port_, identity));
    Event event;
    event["event"] = "transfers";
    event["port"] = port_;
    queue(std::move(event));
    next_save_ = Clock::now() + save_interval;
    next_folder_check_ = Clock::now() + folder_check_interval;
}

void Transfers::set_folders(const std::vector<std::string>& folders, const SessionIdentity& identity) {
    std::vector<std::string> wanted;
    for (const auto& folder : folders)
        if (std::find(wanted.begin(), wanted.end(), folder) == wanted.end()) wanted.push_back(folder);
    bool some_left = false;
    for (const auto& folder : folders_) {
        if (std::find(wanted.begin(), wanted.end(), folder) != wanted.end()) continue;
        unload_folder(folder);
        some_left = true;
    }
    if (wanted.empty()) {
        close();
        folders_.clear();
        return;
    }
    if (!session_) open(wanted.front(), identity);
    const std::vector<std::string> before = std::move(folders_);
    folders_ = wanted;
    // A torrent also stored in a folder that stays, and so far loaded from one that left, now
    // loads from there.
    for (const auto& folder : wanted) {
        const bool arrived = std::find(before.begin(), before.end(), folder) == before.end();
        if (arrived || some_left) load_folder(folder, arrived);
    }
}

void Transfers::load_folder(const std::string& folder, bool arrived) {
    for (const auto& id : stored_ids(folder)) {
        if (Torrent* present = find(id)) {
            if (arrived && present->folder != folder)
                log_("transfers: " + id + " in " + folder + " is already loaded from " + present->folder);
            continue;
        }
        StoredTorrent stored = load_stored(folder, id);
        for (const auto& file : stored.set_aside) {
            log_("transfers: set aside " + file.path + (file.to.empty() ? "" : " as " + file.to) + ": " +
                 file.message);
            queue(set_aside_event(file));
        }
        if (!stored.params) continue;
        lt::add_torrent_params params = std::move(*stored.params);
        // The torrent's files are where its session data is, even after the folder was moved.
        params.save_path = folder;
        if (!stored.from_resume) params.flags = added_flags;
        params.flags &= ~lt::torrent_flags::auto_managed;
        lt::error_code error;
        lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
        if (error) {
            log_("transfers: could not load " + id + " from " + folder + ": " + error.message());
            continue;
        }
        (void)remember(id, folder, handle, stored.has_metadata);
    }
}

void Transfers::unload_folder(const std::string& folder) {
    std::vector<std::string> leaving;
    for (auto& [id, torrent] : torrents_) {
        if (torrent.folder != folder) continue;
        torrent.leaving_unpaused = !(torrent.handle.flags() & lt::torrent_flags::paused);
        torrent.handle.pause();
        leaving.push_back(id);
    }
    if (leaving.empty()) return;
    save_and_wait(leaving, Clock::now() + save_budget_at_unload);
    for (const auto& id : leaving) {
        Torrent* torrent = find(id);
        if (!torrent) continue;
        session_->remove_torrent(torrent->handle);
        forget(id);
        Event event;
        event["event"] = "transfer_unloaded";
        event["id"] = id;
        event["folder"] = folder;
        queue(std::move(event));
    }
}

void Transfers::close() {
    if (!session_) return;
    // Nothing more is written to any folder once the session is paused, so the resume data saved
    // after it is the last word.
    session_->pause();
    std::vector<std::string> all;
    for (const auto& [id, torrent] : torrents_) all.push_back(id);
    save_and_wait(all, Clock::now() + save_budget_at_close);
    for (const auto& id : all) forget(id);
    session_.reset();
    port_ = 0;
}

Transfers::Torrent* Transfers::find(const std::string& id) {
    const auto found = torrents_.find(id);
    return found == torrents_.end() ? nullptr : &found->second;
}

Transfers::Torrent* Transfers::by_handle(const lt::torrent_handle& handle) {
    const auto found = ids_.find(handle);
    return found == ids_.end() ? nullptr : find(found->second);
}

Transfers::Torrent& Transfers::remember(const std::string& id, const std::string& folder,
                                        const lt::torrent_handle& handle, bool metadata_saved) {
    Torrent& torrent = torrents_[id];
    torrent.id = id;
    torrent.folder = folder;
    torrent.handle = handle;
    torrent.metadata_saved = metadata_saved;
    ids_[handle] = id;
    return torrent;
}

void Transfers::forget(const std::string& id) {
    Torrent* torrent = find(id);
    if (!torrent) return;
    ids_.erase(torrent->handle);
    awaiting_save_.erase(id);
    torrents_.erase(id);
}

Transfers::Torrent* Transfers::find_command_target(const Event& command, const char* name) {
    const Event id = value_or_null(command, "id");
    Torrent* torrent = id.is_string() ? find(id.get<std::string>()) : nullptr;
    if (!torrent) {
        Event event = command_error("no such torrent", name);
        event["id"] = id;
        emit_(event);
    }
    return torrent;
}

void Transfers::add(const Event& command) {
    const Event folder_value = value_or_null(command, "folder");
    const Event source_value = value_or_null(command, "source");
    auto fail = [&](std::string message) {
        Event event = command_error(std::move(message), "transfer_add");
        event["folder"] = folder_value;
        event["source"] = source_value;
        return event;
    };
    if (!session_) {
        emit_(fail("no download folder to add a torrent to"));
        return;
    }
    const std::string folder = text_of(folder_value);
    if (!folder_value.is_string() || std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
        emit_(fail("not a held download folder"));
        return;
    }
    // libtorrent would make a folder that is gone again, perhaps on the disk under an unplugged one.
    if (const std::string trouble = folder_trouble(folder); !trouble.empty()) {
        emit_(fail(trouble));
        return;
    }
    const std::string source = text_of(source_value);
    lt::add_torrent_params params;
    if (is_magnet(source)) {
        lt::error_code error;
        params = lt::parse_magnet_uri(source, error);
        if (error) {
            emit_(fail("not a magnet link: " + error.message()));
            return;
        }
    } else {
        // The C library would read only up to a NUL and open some other file.
        if (source.empty() || source.find('\0') != std::string::npos) {
            emit_(fail("not a torrent file: " + std::make_error_code(std::errc::invalid_argument).message()));
            return;
        }
        try {
            params = lt::load_torrent_file(source);
        } catch (const lt::system_error& error) {
            emit_(fail("not a torrent file: " + error.code().message()));
            return;
        }
    }
    const lt::info_hash_t hashes = params.ti ? params.ti->info_hashes() : params.info_hashes;
    const std::string id = torrent_id(hashes);
    const Torrent* present = find(id);
    if (!present) {
        // Also a torrent first added by a magnet link of its other hash.
        const lt::torrent_handle same = session_->find_torrent(hashes.get_best());
        if (same.is_valid()) present = by_handle(same);
    }
    if (present) {
        Event event = fail("the torrent is already added, in " + present->folder);
        event["id"] = present->id;
        emit_(event);
        return;
    }
    const bool has_metadata = params.ti != nullptr;
    if (has_metadata) {
        params.save_path = folder;
        if (auto saved = save_metadata(folder, id, params); !saved) {
            emit_(fail("could not add the torrent: " + saved.error()));
            return;
        }
    }
    params.save_path = folder;
    params.flags = added_flags;
    // Added stopped when its files do not fit, so that nothing is written; it shows why.
    const TransferTrouble no_room = has_metadata ? take_whole_size(params.ti->files(), folder) : TransferTrouble{};
    if (!no_room.error.empty()) params.flags |= lt::torrent_flags::paused;
    lt::error_code error;
    lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
    if (error) {
        if (has_metadata) (void)forget_stored(folder, id);
        emit_(fail("could not add the torrent: " + error.message()));
        return;
    }
    Torrent& torrent = remember(id, folder, handle, has_metadata);
    if (!no_room.error.empty()) stop_for(torrent, no_room);
    handle.save_resume_data();
    awaiting_save_.insert(id);

    Event event;
    event["event"] = "transfer_added";
    event["id"] = id;
    event["folder"] = folder;
    event["source"] = source;
    event["name"] = handle.status(lt::torrent_handle::query_name).name;
    emit_(event);
}

void Transfers::pause(const Event& command) {
    Torrent* torrent = find_command_target(command, "transfer_pause");
    if (!torrent) return;
    torrent->handle.pause();
    Event event;
    event["event"] = "transfer_paused";
    event["id"] = torrent->id;
    emit_(event);
}

void Transfers::resume(const Event& command) {
    Torrent* torrent = find_command_target(command, "transfer_resume");
    if (!torrent) return;
    // Running a torrent whose folder is gone would have libtorrent make the folder anew, perhaps on
    // the disk under an unplugged one.
    if (const std::string trouble = folder_trouble(torrent->folder); !trouble.empty()) {
        torrent->own_trouble = {trouble, torrent->folder};
        Event event = command_error(trouble, "transfer_resume");
        event["id"] = torrent->id;
        emit_(event);
        return;
    }
    torrent->own_trouble = {};
    clear_stop(torrent->handle);
    torrent->handle.resume();
    Event event;
    event["event"] = "transfer_resumed";
    event["id"] = torrent->id;
    emit_(event);
}

void Transfers::check(const Event& command) {
    Torrent* torrent = find_command_target(command, "transfer_check");
    if (!torrent) return;
    if (const std::string trouble = folder_trouble(torrent->folder); !trouble.empty()) {
        torrent->own_trouble = {trouble, torrent->folder};
        Event event = command_error(trouble, "transfer_check");
        event["id"] = torrent->id;
        emit_(event);
        return;
    }
    const bool stopped_by_error =
        static_cast<bool>(torrent->handle.status({}).errc) || !torrent->own_trouble.error.empty();
    torrent->own_trouble = {};
    clear_stop(torrent->handle);
    // libtorrent would never call the seeds it parted from as a seed again, even once the check finds
    // something missing; forgotten, they come back from the trackers and the DHT as peers to call.
    torrent->handle.clear_peers();
    torrent->handle.force_recheck();
    torrent->rechecking = true;
    // A torrent that an error stopped runs again once checked; one the person paused stays paused.
    if (stopped_by_error) torrent->handle.resume();
    Event event;
    event["event"] = "transfer_checking";
    event["id"] = torrent->id;
    emit_(event);
}

void Transfers::remove(const Event& command) {
    Torrent* torrent = find_command_target(command, "transfer_remove");
    if (!torrent) return;
    const bool with_files = value_or_null(command, "files") == true;
    const std::string id = torrent->id;
    const std::string folder = torrent->folder;
    const lt::torrent_handle handle = torrent->handle;
    // The session files go first: a torrent that is gone must not come back at the next start.
    if (auto forgotten = forget_stored(folder, id); !forgotten) {
        Event event = command_error("could not remove the torrent: " + forgotten.error(), "transfer_remove");
        event["id"] = id;
        emit_(event);
        return;
    }
    forget(id);
    session_->remove_torrent(handle, with_files ? lt::session::delete_files : lt::remove_flags_t{});
    Event event;
    event["event"] = "transfer_removed";
    event["id"] = id;
    event["files"] = with_files;
    emit_(event);
}

void Transfers::poll(const Event& command) {
    if (!session_ && pending_.empty()) return;
    housekeep();
    std::vector<Event> pending = std::move(pending_);
    pending_.clear();
    for (const auto& event : pending)
        if (!emit_(event)) return;
    if (!session_) return;
    const bool all = value_or_null(command, "all") == true;
    for (auto& [id, torrent] : torrents_) {
        Event event = describe_transfer(torrent.handle.status(), id, torrent.folder, torrent.own_trouble);
        std::string line = event.dump();
        if (!all && line == torrent.last_reported) continue;
        torrent.last_reported = std::move(line);
        if (!emit_(event)) return;
    }
}

void Transfers::housekeep() {
    if (!session_) return;
    handle_alerts();
    const auto now = Clock::now();
    if (now >= next_folder_check_) {
        check_folders();
        next_folder_check_ = now + folder_check_interval;
    }
    if (now >= next_save_) {
        for (auto& [id, torrent] : torrents_) torrent.handle.save_resume_data(lt::torrent_handle::only_if_modified);
        next_save_ = now + save_interval;
    }
    for (auto& [id, torrent] : torrents_) {
        if (torrent.announce_again_at == Clock::time_point{} || now < torrent.announce_again_at) continue;
        torrent.announce_again_at = {};
        torrent.handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    }
}

void Transfers::check_folders() {
    std::map<std::string, std::string> trouble_of;
    for (const auto& folder : folders_) trouble_of[folder] = folder_trouble(folder);
    for (auto& [id, torrent] : torrents_) {
        const std::string& trouble = trouble_of[torrent.folder];
        if (trouble.empty() || !torrent.own_trouble.error.empty()) continue;
        // Stopped before libtorrent would make the folder again somewhere it should not be.
        torrent.handle.pause();
        torrent.own_trouble = {trouble, torrent.folder};
        log_("transfers: " + torrent.folder + " is gone (" + trouble + "); " + id + " is paused");
    }
}

void Transfers::save_and_wait(const std::vector<std::string>& ids, Clock::time_point deadline) {
    for (const auto& id : ids) {
        Torrent* torrent = find(id);
        if (!torrent) continue;
        lt::resume_data_flags_t flags = lt::torrent_handle::flush_disk_cache;
        if (!torrent->metadata_saved) flags |= lt::torrent_handle::save_info_dict;
        torrent->handle.save_resume_data(flags);
        awaiting_save_.insert(id);
    }
    auto waiting = [&] {
        return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return awaiting_save_.count(id) > 0; });
    };
    while (waiting() && Clock::now() < deadline) {
        session_->wait_for_alert(std::chrono::duration_cast<lt::time_duration>(deadline - Clock::now()));
        handle_alerts();
    }
    for (const auto& id : ids)
        if (awaiting_save_.count(id)) log_("transfers: " + id + " was not saved in time");
}

}  // namespace engine
