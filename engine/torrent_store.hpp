// The session data of the torrents of one download folder, in its .tolvane folder: "<id>.torrent"
// holds the metadata, "<id>.resume" libtorrent's resume data.
#pragma once

#include <libtorrent/add_torrent_params.hpp>

#include <plinth/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

std::filesystem::path session_folder(const std::string& folder);

// The ids of the torrents that have a session file in the folder, sorted.
std::vector<std::string> stored_ids(const std::string& folder);

// A session file that could not be read and was renamed out of the way.
struct SetAside {
    std::string path;
    std::string to;       // empty when even renaming it failed
    std::string message;  // libtorrent's reason, and the rename's failure if there was one
};

struct StoredTorrent {
    std::optional<lt::add_torrent_params> params;  // none when nothing usable was found
    bool has_metadata = false;
    bool from_resume = false;  // the state of the last run, or a fresh start
    std::vector<SetAside> set_aside;
};

// Reads what the folder keeps of one torrent. The metadata and the resume data are read apart, so
// that either can carry the torrent when the other is damaged: metadata alone starts it with a
// full check of the files already there, resume data alone fetches the metadata from peers.
StoredTorrent load_stored(const std::string& folder, const std::string& id);

plinth::Result<void> save_metadata(const std::string& folder, const std::string& id,
                                   const lt::add_torrent_params& params);
plinth::Result<void> save_resume(const std::string& folder, const std::string& id,
                                 const lt::add_torrent_params& params);

// Deletes the torrent's session files; a file already gone is no failure.
plinth::Result<void> forget_stored(const std::string& folder, const std::string& id);

}  // namespace engine
