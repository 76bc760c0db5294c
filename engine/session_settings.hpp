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

// What every session of the engine has: its identity, the port on both families, the default DHT
// nodes, nothing mapped on the router or looked for on the local network, and a torrent stopped by
// a disk error left for the person to act on rather than retried by itself.
lt::settings_pack& shared_settings(lt::settings_pack& pack, int port, const SessionIdentity& identity);

// Whether this libtorrent build knows the WebTorrent STUN setting; Debian's 2.0 build does not.
bool offers_webtorrent();

}  // namespace engine
