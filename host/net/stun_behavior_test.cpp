// The NAT behaviour tests beside net_stun: filtering (RFC 5780's CHANGE-REQUEST) and hairpinning,
// against coturn on loopback, where nothing filters and everything turns around, and against scripted
// servers for what loopback never does.
#include "stun_filtering.hpp"
#include "stun_hairpin.hpp"

#include "testing/stun_servers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace host;

namespace {

using net::testing::Coturn;
using net::testing::ScriptedStun;
using net::testing::stun_attribute;
using net::testing::stun_message;
using Bytes = std::vector<std::uint8_t>;

// The attribute types in a base16 answer, in order.
std::vector<std::string> attribute_types(const std::string& answer) {
    // The answer is base16, so the 20-byte header takes 40 characters and each attribute header
    // takes 8: four for the type and four for the length.
    std::vector<std::string> types;
    for (std::size_t at = 40; at + 8 <= answer.size();) {
        types.push_back(answer.substr(at, 4));
        std::size_t length = std::stoul(answer.substr(at + 4, 4), nullptr, 16);
        // Values are padded to a multiple of 4 bytes, and each byte is two characters. For
        // example, length 5 pads to 8, so the position moves 8 + 16 = 24 characters.
        at += 8 + ((length + 3) & ~std::size_t{3}) * 2;
    }
    return types;
}

TEST(NetStunFiltering, EachAnswerComesFromWhereTheTestAskedIt) {
    // A server with two addresses lets the change-address test be answered from 127.0.0.2.
    Coturn server("127.0.0.1", "127.0.0.2");
    std::string port = std::to_string(server.port());
    std::string other_port = std::to_string(server.port() + 1);
    auto bindings = net::stun_filtering(server.endpoint(), 4, 0, 5);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    ASSERT_EQ(bindings->servers.size(), 3u);
    // The three tests in order: plain, changed address and port, changed port only. The second
    // port is one above the first.
    const std::string from[] = {"127.0.0.1:" + port, "127.0.0.2:" + other_port, "127.0.0.1:" + other_port};
    for (std::size_t i = 0; i < 3; ++i) {
        const net::Binding& test = bindings->servers[i];
        EXPECT_EQ(test.error, "") << i;
        EXPECT_EQ(test.server, server.endpoint()) << i;
        EXPECT_EQ(test.to, server.endpoint()) << i;
        EXPECT_EQ(test.from, from[i]) << i;
        EXPECT_EQ(test.address, "127.0.0.1") << i;
        // Loopback does no translation, so every test sees the socket's own port as its mapped
        // port.
        EXPECT_EQ(test.port, bindings->local) << i;
    }
    // The plain answer names the second address the page checks the others against.
    auto types = attribute_types(bindings->servers[0].answer);
    EXPECT_NE(std::find(types.begin(), types.end(), "802c"), types.end()) << bindings->servers[0].answer;
}

TEST(NetStunFiltering, AServerWithoutASecondAddressRefusesTheChange) {
    Coturn server("127.0.0.1");
    auto bindings = net::stun_filtering(server.endpoint(), 4, 0, 5);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    EXPECT_EQ(bindings->servers[0].error, "");
    auto types = attribute_types(bindings->servers[0].answer);
    EXPECT_EQ(std::find(types.begin(), types.end(), "802c"), types.end());
    // With no second address, both change tests get error 420, while the plain test still
    // succeeds.
    for (std::size_t i : {1, 2}) EXPECT_EQ(bindings->servers[i].error, "the server answered error 420") << i;
}

TEST(NetStunFiltering, AsksWithChangeRequestAndSendsAgainWhatGoesUnanswered) {
    // Answers only the plain request, as a NAT that filters by address and port lets through.
    ScriptedStun server([](const Bytes& request, int) {
        // The plain request is the 20-byte header alone; change requests are longer, so this
        // server answers only the plain one.
        if (request.size() != 20) return std::vector<Bytes>{};
        return std::vector<Bytes>{stun_message(0x0101, request, stun_attribute(0x0020, net::testing::xor_mapped_ipv4(request, {198, 51, 100, 4}, 40000)))};
    });
    auto bindings = net::stun_filtering(server.endpoint(), 4, 0, 1);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    EXPECT_EQ(bindings->servers[0].error, "");
    EXPECT_EQ(bindings->servers[0].sends, 1u);
    for (std::size_t i : {1, 2}) {
        EXPECT_EQ(bindings->servers[i].error, "no answer in 1 seconds") << i;
        // A one-second deadline with a 500-millisecond first wait allows exactly two sends for
        // each unanswered test.
        EXPECT_EQ(bindings->servers[i].sends, 2u) << i;  // at 0 and 0.5 seconds
    }
    // The header counts the 8 bytes of CHANGE-REQUEST; its value holds the flags.
    std::map<std::uint8_t, int> changes;
    for (const Bytes& request : server.received()) {
        if (request.size() == 20) {
            // The header's low length byte is 0, so the plain request carries no attributes.
            EXPECT_EQ(request[3], 0);
            continue;
        }
        ASSERT_EQ(request.size(), 28u);
        EXPECT_EQ(Bytes(request.begin(), request.begin() + 4), (Bytes{0x00, 0x01, 0x00, 0x08}));
        // Attribute type 3, length 4, then three zero bytes; the last value byte, kept aside
        // below, holds the flags.
        EXPECT_EQ(Bytes(request.begin() + 20, request.begin() + 27), (Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00}));
        changes[request[27]] += 1;
    }
    // Each of the two change tests went out twice, so each flag byte is counted 2.
    EXPECT_EQ(changes, (std::map<std::uint8_t, int>{{0x06, 2}, {0x02, 2}}));
}

TEST(NetStunHairpin, ARequestToTheOwnMappingComesBack) {
    Coturn server("127.0.0.1");
    auto hairpin = net::stun_hairpin(server.endpoint(), 4, 0, 5);
    ASSERT_TRUE(hairpin.ok()) << hairpin.error();
    EXPECT_EQ(hairpin->binding.error, "");
    EXPECT_EQ(hairpin->binding.port, hairpin->local);
    // The hairpin request goes to the mapped address, which on loopback is the probing socket
    // itself.
    EXPECT_EQ(hairpin->to, "127.0.0.1:" + std::to_string(hairpin->local));
    EXPECT_TRUE(hairpin->arrived);
    EXPECT_EQ(hairpin->sends, 1u);
    EXPECT_EQ(hairpin->error, "");
    // Another socket of this machine sent it: a Binding request with no attributes.
    EXPECT_TRUE(hairpin->from.starts_with("127.0.0.1:")) << hairpin->from;
    // The sender is a different socket on this machine, so `from` differs from `to`.
    EXPECT_NE(hairpin->from, hairpin->to);
    EXPECT_EQ(hairpin->answer.size(), 40u);
    // Binding request type, zero attribute length, then the STUN magic cookie; 40 characters is
    // the header alone.
    EXPECT_EQ(hairpin->answer.substr(0, 16), "000100002112a442");
    EXPECT_LT(hairpin->milliseconds, 4000u);
}

TEST(NetStunHairpin, NothingComesBackFromAMappingThatGoesNowhere) {
    // The server names a port on this machine where nobody listens, so nothing returns.
    std::uint16_t nowhere = net::testing::free_port("127.0.0.1", true);
    ScriptedStun server([&](const Bytes& request, int) {
        return std::vector<Bytes>{stun_message(0x0101, request, stun_attribute(0x0020, net::testing::xor_mapped_ipv4(request, {127, 0, 0, 1}, nowhere)))};
    });
    auto hairpin = net::stun_hairpin(server.endpoint(), 4, 0, 1);
    ASSERT_TRUE(hairpin.ok()) << hairpin.error();
    EXPECT_EQ(hairpin->binding.error, "");
    EXPECT_EQ(hairpin->to, "127.0.0.1:" + std::to_string(nowhere));
    EXPECT_FALSE(hairpin->arrived);
    // Nothing arrives, so the request is sent again until the deadline, and `from` and `answer`
    // stay empty.
    EXPECT_EQ(hairpin->sends, 2u);
    EXPECT_EQ(hairpin->from, "");
    EXPECT_EQ(hairpin->answer, "");
    EXPECT_GE(hairpin->milliseconds, 1000u);
}

TEST(NetStunHairpin, WithoutAMappingNothingIsSent) {
    ScriptedStun silent([](const Bytes&, int) { return std::vector<Bytes>{}; });
    auto hairpin = net::stun_hairpin(silent.endpoint(), 4, 0, 1);
    ASSERT_TRUE(hairpin.ok()) << hairpin.error();
    EXPECT_EQ(hairpin->binding.error, "no answer in 1 seconds");
    EXPECT_EQ(hairpin->to, "");
    // Without a mapping there is no target, so `to` stays empty and no hairpin request is sent.
    EXPECT_EQ(hairpin->sends, 0u);
    EXPECT_FALSE(hairpin->arrived);
    std::vector<std::string> keys;
    auto json = hairpin->to_json();
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The key order stays fixed even when the probe failed early.
    EXPECT_EQ(keys, (std::vector<std::string>{"local", "binding", "to", "sends", "milliseconds", "arrived", "from", "answer", "error"}));
}

}  // namespace
