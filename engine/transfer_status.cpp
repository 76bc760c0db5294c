/*
 * Turns libtorrent's status of one torrent into the engine's `transfer` event. It also provides
 * the id helpers: torrent_id names a torrent by its hash in lower-case hex, and looks_like_id
 * accepts only text of that shape. describe_transfer reports libtorrent's own error, through
 * libtorrent_trouble, and falls back to the trouble the engine recorded only when libtorrent has
 * none.
 */
#include "transfer_status.hpp"

#include "lower_hex.hpp"

#include <libtorrent/torrent_info.hpp>

namespace engine {

namespace {

// libtorrent's trouble: its error text, and the file it concerns when it names one of the torrent's.
TransferTrouble libtorrent_trouble(const lt::torrent_status& status) {
    TransferTrouble trouble;
    // No error code gives an empty trouble, which is what lets describe_transfer use own_trouble
    // instead.
    if (!status.errc) return trouble;
    trouble.error = status.errc.message();
    // Negative values name no file of the torrent; then only the error text is kept.
    const auto file = static_cast<int>(status.error_file);
    if (file >= 0) {
        // The torrent_info may already be gone, or the index may be past the last file; in either
        // case the file stays empty.
        if (auto info = status.torrent_file.lock(); info && file < info->num_files())
            trouble.file = info->files().file_path(lt::file_index_t{file});
    }
    return trouble;
}

}  // namespace

std::string torrent_id(const lt::info_hash_t& hashes) {
    // A hybrid torrent is named by its v1 hash, 40 digits; a v2-only torrent by its v2 hash, 64
    // digits.
    return hashes.has_v1() ? lower_hex(hashes.v1) : lower_hex(hashes.v2);
}

bool looks_like_id(const std::string& text) {
    // Upper-case digits are refused, since ids are always written with lower_hex.
    if (text.size() != 40 && text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string state_text(lt::torrent_status::state_t state) {
    switch (state) {
        case lt::torrent_status::checking_files: return "checking_files";
        case lt::torrent_status::downloading_metadata: return "downloading_metadata";
        case lt::torrent_status::downloading: return "downloading";
        case lt::torrent_status::finished: return "finished";
        case lt::torrent_status::seeding: return "seeding";
        case lt::torrent_status::checking_resume_data: return "checking_resume_data";
        // States not listed here all map to "unknown".
        default: return "unknown";
    }
}

Event describe_transfer(const lt::torrent_status& status, const std::string& id, const std::string& folder,
                        const TransferTrouble& own_trouble) {
    TransferTrouble trouble = libtorrent_trouble(status);
    if (trouble.error.empty()) trouble = own_trouble;
    Event event;
    event["event"] = "transfer";
    event["id"] = id;
    event["folder"] = folder;
    event["name"] = status.name;
    event["state"] = state_text(status.state);
    // Pausing is read from the flags and sent apart from the state, since a paused torrent keeps
    // its state.
    event["paused"] = static_cast<bool>(status.flags & lt::torrent_flags::paused);
    event["size"] = status.total_wanted;
    event["done"] = status.total_wanted_done;
    event["down_rate"] = status.download_payload_rate;
    event["up_rate"] = status.upload_payload_rate;
    event["received"] = status.total_payload_download;
    event["sent"] = status.total_payload_upload;
    // Over the torrent's life, kept in its resume data: what a share ratio is taken from.
    event["received_ever"] = status.all_time_download;
    event["sent_ever"] = status.all_time_upload;
    event["peers"] = status.num_peers;
    event["seeds"] = status.num_seeds;
    event["error"] = trouble.error;
    event["file"] = trouble.file;
    return event;
}

}  // namespace engine
