// What the page hears about one torrent of the transfers session: its id and a `transfer` event.
#pragma once

#include "event_writer.hpp"

#include <libtorrent/info_hash.hpp>
#include <libtorrent/torrent_status.hpp>

#include <string>

namespace engine {

// The v1 info-hash in lower-case hex, or the v2 one for a torrent without v1: the name of the
// torrent in commands and in its session files.
std::string torrent_id(const lt::info_hash_t& hashes);

// A text that can be an id: 40 or 64 lower-case hex digits (and so also a safe file name).
bool looks_like_id(const std::string& text);

// libtorrent's name for a torrent state ("downloading", "seeding", ...).
std::string state_text(lt::torrent_status::state_t state);

struct TransferTrouble {
    std::string error;  // empty when there is none
    std::string file;
};

// The `transfer` event. A trouble the engine found itself (the folder gone) stands in for
// libtorrent's own error when libtorrent has none.
Event describe_transfer(const lt::torrent_status& status, const std::string& id, const std::string& folder,
                        const TransferTrouble& own_trouble);

}  // namespace engine
