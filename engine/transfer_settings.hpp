// The settings of the transfers session, the one that downloads and seeds. Like the probing session
// it never maps ports on the router and never looks for peers on the local network.
#pragma once

#include "session_settings.hpp"

#include <libtorrent/settings_pack.hpp>

namespace engine {

lt::settings_pack transfer_settings(int port, const SessionIdentity& identity);

}  // namespace engine
