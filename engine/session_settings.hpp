// The settings of the one BitTorrent session that `session` opens. The session probes the network:
// it never maps ports on the router and never looks for peers on the local network.
#pragma once

#include <libtorrent/settings_pack.hpp>

#include <string>

namespace engine {

struct SessionIdentity {
    std::string client;       // user agent and handshake client version
    std::string fingerprint;  // peer id prefix
};

lt::settings_pack session_settings(int port, const SessionIdentity& identity);

// Whether this libtorrent build knows the WebTorrent STUN setting; Debian's 2.0 build does not.
bool offers_webtorrent();

}  // namespace engine
