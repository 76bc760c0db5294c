// The settings of the transfers session, the one that downloads and seeds. Like the probing session
// it never maps ports on the router and never looks for peers on the local network.
#pragma once

#include "session_settings.hpp"

#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>

namespace engine {

lt::settings_pack transfer_settings(int port, const SessionIdentity& identity);

// The settings, and the disk's reading and writing: plain reads and writes, not libtorrent's
// default of memory-mapped files, whose pages count as the engine's own memory (a 1 GiB download
// showed 1 GiB resident, 30 MiB this way, in the same time). The price is processor time: libtorrent
// opens the file for every 16 KiB block, about a second more per GiB.
lt::session_params transfer_session_params(int port, const SessionIdentity& identity);

}  // namespace engine
