/*
 * Checks that session_settings for port 6881 sets every value it is responsible for outright,
 * comparing the server entries with what tolvane::config names.
 */
#include "session_settings.hpp"

#include <gtest/gtest.h>

#include <libtorrent/alert.hpp>

#include <tolvane/config.hpp>

#include <algorithm>
#include <string>

namespace {

using lt::settings_pack;

TEST(SessionSettings, ThePackHoldsTheProbeSettings) {
    // Test inputs only; the pack must hold them unchanged.
    const engine::SessionIdentity identity{"t\xC3\xB8lvane/0.1.0 libtorrent/2.0.8.0", "-QV0100-"};
    const settings_pack pack = engine::session_settings(6881, identity);

    // The expected first DHT node is built from the configured domain and the port 51420.
    const std::string own_dht = "dht." + std::string(tolvane::config::domain) + ":51420";
    const std::string dht = pack.get_str(settings_pack::dht_bootstrap_nodes);
    // rfind at position 0 tests a prefix: the own node comes first and is followed by a comma.
    EXPECT_EQ(dht.rfind(own_dht + ",", 0), 0u) << dht;
    // Two commas mean exactly three bootstrap nodes.
    EXPECT_EQ(std::count(dht.begin(), dht.end(), ','), 2) << dht;

    struct Text {
        int setting;
        std::string value;
    };
    const Text texts[] = {
        {settings_pack::user_agent, identity.client},
        {settings_pack::handshake_client_version, identity.client},
        {settings_pack::peer_fingerprint, "-QV0100-"},
        {settings_pack::listen_interfaces, "0.0.0.0:6881,[::]:6881"},
    };
    for (const auto& t : texts) {
        // has_val shows the value was set in the pack, and name_for_setting labels any failure
        // with the setting's name.
        EXPECT_TRUE(pack.has_val(t.setting)) << lt::name_for_setting(t.setting);
        EXPECT_EQ(pack.get_str(t.setting), t.value) << lt::name_for_setting(t.setting);
    }

    struct Flag {
        int setting;
        bool value;
    };
    const Flag flags[] = {
        {settings_pack::enable_dht, true},
        {settings_pack::enable_upnp, false},
        {settings_pack::enable_natpmp, false},
        {settings_pack::enable_lsd, false},
    };
    for (const auto& f : flags) {
        // Given outright, not left to a default that another libtorrent build might change.
        EXPECT_TRUE(pack.has_val(f.setting)) << lt::name_for_setting(f.setting);
        EXPECT_EQ(pack.get_bool(f.setting), f.value) << lt::name_for_setting(f.setting);
    }

    // 2147483647 is the largest int32, the value shared_settings gives.
    EXPECT_EQ(pack.get_int(settings_pack::optimistic_disk_retry), 2147483647);
    // Read back as an int and cast to uint32 so it compares bit for bit with the combined
    // categories.
    const auto mask = static_cast<std::uint32_t>(pack.get_int(settings_pack::alert_mask));
    EXPECT_EQ(mask, static_cast<std::uint32_t>(lt::alert_category::error | lt::alert_category::status |
                                               lt::alert_category::port_mapping | lt::alert_category::dht |
                                               lt::alert_category::peer | lt::alert_category::connect |
                                               lt::alert_category::tracker));

    // A libtorrent build with WebTorrent gets the project's own STUN server; one without has no
    // such setting to give.
    const int webtorrent_stun = lt::setting_by_name("webtorrent_stun_server");
    // offers_webtorrent must agree with a direct lookup of the same setting name.
    EXPECT_EQ(engine::offers_webtorrent(), webtorrent_stun >= 0);
    if (webtorrent_stun >= 0) {
        // The expected value is the first STUN server, stun.<domain>:3478.
        EXPECT_EQ(pack.get_str(webtorrent_stun), "stun." + std::string(tolvane::config::domain) + ":3478");
    }
}

}  // namespace
