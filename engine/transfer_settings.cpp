#include "transfer_settings.hpp"

#include <libtorrent/alert.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/posix_disk_io.hpp>

namespace engine {

lt::settings_pack transfer_settings(int port, const SessionIdentity& identity) {
    lt::settings_pack pack;
    shared_settings(pack, port, identity);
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

lt::session_params transfer_session_params(int port, const SessionIdentity& identity) {
    lt::session_params params(transfer_settings(port, identity));
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    return params;
}

}  // namespace engine
