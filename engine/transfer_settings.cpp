#include "transfer_settings.hpp"

#include "servers.hpp"

#include <libtorrent/alert.hpp>

#include <limits>

namespace engine {

lt::settings_pack transfer_settings(int port, const SessionIdentity& identity) {
    lt::settings_pack pack;
    std::string nodes;
    for (const auto& node : default_servers().dht) nodes += (nodes.empty() ? "" : ",") + node;
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, nodes);
    pack.set_str(lt::settings_pack::user_agent, identity.client);
    pack.set_str(lt::settings_pack::handshake_client_version, identity.client);
    pack.set_str(lt::settings_pack::peer_fingerprint, identity.fingerprint);
    const std::string p = std::to_string(port);
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + p + ",[::]:" + p);
    pack.set_bool(lt::settings_pack::enable_dht, true);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    // A torrent stopped by a disk error (a full disk, a file gone) waits for the person to act
    // rather than failing again and again by itself.
    pack.set_int(lt::settings_pack::optimistic_disk_retry, std::numeric_limits<std::int32_t>::max());
    // Pausing drops every peer, and libtorrent waits this long before it calls one again: at its
    // 60 s default a Resume looked idle for a minute. Peers that keep failing still back off, as
    // each failure multiplies the wait.
    pack.set_int(lt::settings_pack::min_reconnect_time, 5);
    // The host allows 2 seconds from quit to the end; trackers are told of the stop within one.
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(
                     lt::alert_category::error | lt::alert_category::status |
                     lt::alert_category::storage)));
    return pack;
}

}  // namespace engine
