// Torrent files made by the tests with libtorrent's own create_torrent, with the info-hashes worked
// out from the bencoded info dictionary, independently of how the engine reads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine_test {

enum class TorrentKind { v1, v2, hybrid };

struct MadeTorrent {
    std::filesystem::path file;  // the .torrent
    std::string name;
    std::string v1;  // lower-case hex, empty when the torrent has none
    std::string v2;
    std::int64_t size = 0;
};

// Writes the content under folder/name (one file, or a folder of files when there are several
// sizes) and the torrent file folder/name.torrent. Pieces are 16 KiB.
MadeTorrent make_torrent(const std::filesystem::path& folder, const std::string& name,
                         TorrentKind kind, const std::vector<std::int64_t>& file_sizes,
                         const std::string& tracker = "");

std::filesystem::path fresh_folder(const std::string& prefix);

// Every byte of a file, empty when it cannot be read.
std::string bytes_of(const std::filesystem::path& file);

}  // namespace engine_test
