// What read and added say about a torrent file: its name, info-hashes, size and file count.
#pragma once

#include <nlohmann/json.hpp>

#include <libtorrent/torrent_info.hpp>

#include <memory>
#include <string>

#include <plinth/result.hpp>

namespace engine {

// Loads a torrent file with libtorrent; the error is libtorrent's own text.
plinth::Result<std::shared_ptr<lt::torrent_info>> load_torrent(const std::string& path);

// Adds name, v1, v2, size and files to the event, in that order.
void describe_torrent(const lt::torrent_info& torrent, nlohmann::ordered_json& event);

}  // namespace engine
