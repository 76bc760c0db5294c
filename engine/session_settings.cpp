/*
 * Fills libtorrent settings packs: shared_settings writes the identity, the listen interfaces, the
 * DHT bootstrap nodes and the fixed feature switches into a pack it is given, and session_settings
 * starts a new pack, adds the WebTorrent STUN server when the build has that setting, applies the
 * shared settings and sets the alert mask. The DHT and STUN lists both come from default_servers.
 */
#include "session_settings.hpp"

#include "servers.hpp"

#include <libtorrent/alert.hpp>

#include <limits>

namespace engine {

namespace {

constexpr const char* webtorrent_stun_setting = "webtorrent_stun_server";

// Joins with commas and no trailing separator, e.g. {"a:1", "b:2"} gives "a:1,b:2"; an empty list
// gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += item;
    }
    return out;
}

}  // namespace

lt::settings_pack& shared_settings(lt::settings_pack& pack, int port, const SessionIdentity& identity) {
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, joined(default_servers().dht));
    pack.set_str(lt::settings_pack::user_agent, identity.client);
    pack.set_str(lt::settings_pack::handshake_client_version, identity.client);
    pack.set_str(lt::settings_pack::peer_fingerprint, identity.fingerprint);
    const std::string p = std::to_string(port);
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + p + ",[::]:" + p);
    pack.set_bool(lt::settings_pack::enable_dht, true);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    // A torrent stopped by a disk error is never retried by itself.
    pack.set_int(lt::settings_pack::optimistic_disk_retry, std::numeric_limits<std::int32_t>::max());
    return pack;
}

// setting_by_name answers a negative number for a name this libtorrent build does not know.
bool offers_webtorrent() { return lt::setting_by_name(webtorrent_stun_setting) >= 0; }

lt::settings_pack session_settings(int port, const SessionIdentity& identity) {
    const Servers& servers = default_servers();
    lt::settings_pack pack;
    // Looked up by name so that the same source builds against libtorrent with and without
    // WebTorrent; a build without it simply has no such setting to give.
    const int webtorrent_stun = lt::setting_by_name(webtorrent_stun_setting);
    // Only the first STUN server is used, and with an empty list the setting is left unset.
    if (webtorrent_stun >= 0 && !servers.stun.empty())
        pack.set_str(webtorrent_stun, servers.stun.front());
    shared_settings(pack, port, identity);
    // The categories are combined as flags, then passed through uint32 to reach the int that
    // set_int takes.
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(
                     lt::alert_category::error | lt::alert_category::status |
                     lt::alert_category::port_mapping | lt::alert_category::dht |
                     lt::alert_category::peer | lt::alert_category::connect |
                     lt::alert_category::tracker)));
    return pack;
}

}  // namespace engine
