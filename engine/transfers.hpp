// The transfers: a long-lived libtorrent session of its own, beside the probing session of
// `session`, that downloads and seeds the torrents of the held download folders and keeps their
// session data in each folder's .tolvane.
#pragma once

#include "command_loop.hpp"
#include "session_settings.hpp"
#include "transfer_status.hpp"

#include <libtorrent/session.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Transfers {
public:
    // `emit` writes a reply at once; `log` takes a line for standard error.
    Transfers(EventSink emit, std::function<void(const std::string&)> log);
    ~Transfers();
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    // The held folders changed: opens the session for a first folder, loads the torrents of new
    // folders, saves and unloads those of folders that left, and closes the session when none
    // is left.
    void set_folders(const std::vector<std::string>& folders, const SessionIdentity& identity);

    void add(const Event& command);
    void pause(const Event& command);
    void resume(const Event& command);
    void check(const Event& command);
    void remove(const Event& command);
    void poll(const Event& command);

    // Between commands: takes libtorrent's alerts and keeps the session files current.
    void housekeep();

    // Saves every torrent and closes the session, within the time the host allows at quit.
    void close();

private:
    struct Torrent {
        std::string id;
        std::string folder;
        lt::torrent_handle handle;
        bool metadata_saved = false;
        // Set while the torrent leaves with its folder: it was paused only for leaving, so it
        // is saved as running and runs again when the folder comes back.
        bool leaving_unpaused = false;
        // Set from a check the person asked for until it ends: the trackers are then asked again.
        bool rechecking = false;
        // When to ask the trackers once more after such a check (none when zero).
        std::chrono::steady_clock::time_point announce_again_at{};
        TransferTrouble own_trouble;  // what stopped it: its folder gone, or its disk
        std::string last_reported;    // the last `transfer` event sent, to tell what changed
        std::string save_failure;     // why the last save of its resume data failed, if it did
    };

    void open(const std::string& first_folder, const SessionIdentity& identity);
    // Loads the torrents stored in the folder that are not loaded yet; `arrived` when the folder is
    // new to the list, to say which of them another folder holds too.
    void load_folder(const std::string& folder, bool arrived);
    void unload_folder(const std::string& folder);
    Torrent* find(const std::string& id);
    Torrent* find_command_target(const Event& command, const char* name);
    Torrent* by_handle(const lt::torrent_handle& handle);
    // A torrent the session now holds, found by its id and by its handle from here on.
    Torrent& remember(const std::string& id, const std::string& folder, const lt::torrent_handle& handle,
                      bool metadata_saved);
    void forget(const std::string& id);
    void handle_alerts();
    // Saves the torrents and waits, handling alerts, until each save is written or the deadline.
    void save_and_wait(const std::vector<std::string>& ids, std::chrono::steady_clock::time_point deadline);
    void check_folders();
    // Stops a torrent for a trouble of its disk or folder, until the person resumes or checks it.
    void stop_for(Torrent& torrent, TransferTrouble trouble);
    void queue(Event event) { pending_.push_back(std::move(event)); }

    EventSink emit_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<lt::session> session_;
    int port_ = 0;
    std::vector<std::string> folders_;
    std::map<std::string, Torrent> torrents_;  // by id
    std::unordered_map<lt::torrent_handle, std::string> ids_;
    std::vector<Event> pending_;  // events for the next transfer_poll
    std::set<std::string> awaiting_save_;  // ids whose save was asked for and has not come
    std::chrono::steady_clock::time_point next_save_;
    std::chrono::steady_clock::time_point next_folder_check_;
};

}  // namespace engine
