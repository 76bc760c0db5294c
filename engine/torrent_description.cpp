#include "torrent_description.hpp"

#include "lower_hex.hpp"

#include <system_error>

namespace engine {

plinth::Result<std::shared_ptr<lt::torrent_info>> load_torrent(const std::string& path) {
    // The C library would read only up to a NUL, which would open a different file from the one
    // that was named.
    if (path.find('\0') != std::string::npos)
        return plinth::fail(std::make_error_code(std::errc::invalid_argument).message());
    lt::error_code error;
    auto torrent = std::make_shared<lt::torrent_info>(path, error);
    if (error) return plinth::fail(error.message());
    return torrent;
}

void describe_torrent(const lt::torrent_info& torrent, nlohmann::ordered_json& event) {
    const lt::info_hash_t& hashes = torrent.info_hashes();
    event["name"] = torrent.name();
    event["v1"] = hashes.has_v1() ? lower_hex(hashes.v1) : std::string();
    event["v2"] = hashes.has_v2() ? lower_hex(hashes.v2) : std::string();
    event["size"] = torrent.total_size();
    event["files"] = torrent.num_files();
}

}  // namespace engine
