// What libtorrent tells the transfers session between commands: saved resume data written to the
// session files, metadata that came for a magnet link, disk errors that stop a torrent, and failures
// the page must hear of.
#include "transfers.hpp"

#include "error_events.hpp"
#include "torrent_store.hpp"
#include "whole_size.hpp"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>

namespace engine {

namespace {

// Past the 1 s the session gives a tracker to answer a stop (stop_tracker_timeout).
constexpr auto announce_after_stop = std::chrono::milliseconds(1500);

// A file of a torrent as the torrent names it, inside its folder.
std::string relative_to(const std::string& path, const std::string& folder) {
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

void Transfers::stop_for(Torrent& torrent, TransferTrouble trouble) {
    torrent.handle.pause();
    log_("transfers: " + torrent.id + " stopped: " + (trouble.file.empty() ? "" : trouble.file + ": ") + trouble.error);
    torrent.own_trouble = std::move(trouble);
}

void Transfers::handle_alerts() {
    std::vector<lt::alert*> alerts;
    session_->pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
        if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
            Torrent* torrent = by_handle(saved->handle);
            if (!torrent) continue;  // removed meanwhile: its session files are gone for good
            awaiting_save_.erase(torrent->id);
            lt::add_torrent_params params = saved->params;
            if (!torrent->metadata_saved && params.ti) {
                if (auto wrote = save_metadata(torrent->folder, torrent->id, params))
                    torrent->metadata_saved = true;
                else
                    log_("transfers: could not save the metadata of " + torrent->id + ": " + wrote.error());
            }
            if (torrent->leaving_unpaused) params.flags &= ~lt::torrent_flags::paused;
            auto wrote = save_resume(torrent->folder, torrent->id, params);
            // Said once while the same failure lasts (a full disk fails every save until freed).
            const std::string failure = wrote ? std::string() : wrote.error();
            if (!failure.empty() && failure != torrent->save_failure)
                log_("transfers: could not save the resume data of " + torrent->id + ": " + failure);
            torrent->save_failure = failure;
        } else if (auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
            // Nothing changed since the last save, or the torrent is being removed.
            if (Torrent* torrent = by_handle(failed->handle)) awaiting_save_.erase(torrent->id);
        } else if (auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
            if (Torrent* torrent = by_handle(metadata->handle)) {
                if (const auto info = torrent->handle.torrent_file()) {
                    const TransferTrouble no_room = take_whole_size(info->files(), torrent->folder);
                    if (!no_room.error.empty()) stop_for(*torrent, no_room);
                }
                torrent->handle.save_resume_data(lt::torrent_handle::save_info_dict);
                awaiting_save_.insert(torrent->id);
            }
        } else if (auto* checked = lt::alert_cast<lt::torrent_checked_alert>(alert)) {
            // Checking stops the torrent, which tells the trackers so. A check that ends before that
            // word has been answered leaves libtorrent's announce of the new start unsent, and the
            // torrent would wait a whole tracker interval for peers to call. So the trackers are
            // asked now, and once more when the stop's answer has surely come or timed out.
            Torrent* torrent = by_handle(checked->handle);
            if (torrent && torrent->rechecking) {
                torrent->rechecking = false;
                torrent->handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
                torrent->announce_again_at = std::chrono::steady_clock::now() + announce_after_stop;
            }
        } else if (auto* file_error = lt::alert_cast<lt::file_error_alert>(alert)) {
            // libtorrent does not stop every torrent whose file fails (a full disk only puts it in
            // upload mode, where it keeps seeding and drops what peers send), so the engine
            // stops it, with libtorrent's words, until the person resumes or checks it.
            Torrent* torrent = by_handle(file_error->handle);
            // Peers still asking for pieces make the same read fail again until it has stopped.
            if (torrent && torrent->own_trouble.error.empty())
                stop_for(*torrent, {file_error->error.message(), relative_to(file_error->filename(), torrent->folder)});
        } else if (lt::alert_cast<lt::torrent_finished_alert>(alert) ||
                   lt::alert_cast<lt::torrent_paused_alert>(alert)) {
            auto* about = static_cast<lt::torrent_alert*>(alert);
            if (Torrent* torrent = by_handle(about->handle)) {
                torrent->handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
                awaiting_save_.insert(torrent->id);
            }
        } else if (auto* undeleted = lt::alert_cast<lt::torrent_delete_failed_alert>(alert)) {
            Event event = command_error("could not delete the files: " + undeleted->error.message(), "transfer_remove");
            event["id"] = torrent_id(undeleted->info_hashes);
            queue(std::move(event));
        } else if (auto* listen = lt::alert_cast<lt::listen_failed_alert>(alert)) {
            Event event;
            event["event"] = "transfer_listen_failed";
            event["address"] = listen->address.to_string();
            event["port"] = listen->port;
            event["error"] = listen->error.message();
            queue(std::move(event));
        }
    }
}

}  // namespace engine
