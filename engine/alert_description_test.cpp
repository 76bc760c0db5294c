/*
 * Checks the socket type names against the enumeration's order. Also shows that a failure inside
 * add_fields leaves only type, message and fault.
 */
#include "alert_description.hpp"
#include "event_writer.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(AlertDescription, SocketTypeNamesFollowTheEnumeration) {
    const char* names[] = {"tcp", "socks5", "http", "utp", "i2p", "tcp_ssl", "socks5_ssl", "http_ssl", "utp_ssl"};
    // The nine enumerators are taken by their values 0 to 8, in the order the names are listed.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(engine::socket_type_text(static_cast<lt::socket_type_t>(i)), names[i]);
}

TEST(AlertDescription, AFailureWhileDescribingBecomesTheAlertWithAFault) {
    const auto event = engine::guarded_alert_event(
        "dht_stats", [] { return std::string("DHT stats"); },
        [](engine::Event& e) {
            e["nodes"] = 3;
            // The nodes field written before this throw is absent from the expected line.
            throw std::out_of_range("bucket 9");
        });
    EXPECT_EQ(engine::event_line(event),
              R"({"event":"alert","type":"dht_stats","message":"DHT stats","fault":"out_of_range: bucket 9"})" "\n");
}

}  // namespace
