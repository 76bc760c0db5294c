// NAT-PMP's external address request against a scripted gateway on loopback's port 5351: the
// answers a router gives, and the ones it gives when it is no NAT-PMP router.
#include "natpmp.hpp"

#include "testing/stun_servers.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

using net::testing::ScriptedStun;
using Bytes = std::vector<std::uint8_t>;

// Each test its own address, so that tests run side by side never share the fixed port.
TEST(NetNatPmp, ReadsTheRoutersAnswers) {
    struct Case {
        const char* what;
        std::vector<Bytes> answers;  // to the first request; later ones go unanswered
        std::string address;
        std::string error;
        std::string answer;
    };
    const Bytes address_answer{0, 128, 0, 0, 0, 0, 0x1c, 0x20, 198, 51, 100, 7};
    const Case cases[] = {
        {"an address", {address_answer}, "198.51.100.7", "", "0080000000001c20c6336407"},
        {"a refusal", {{0, 128, 0, 3, 0, 0, 0, 9, 0, 0, 0, 0}}, "", "the router answered result code 3 (network failure)", "008000030000000900000000"},
        {"a code of no name", {{0, 128, 0, 9, 0, 0, 0, 9, 0, 0, 0, 0}}, "", "the router answered result code 9", "008000090000000900000000"},
        {"PCP only", {{2, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, "",
         "the router answers in PCP, which names its external address only with a mapping", ""},
        {"cut short", {{0, 128, 0, 0, 0, 0, 0, 9}}, "", "the answer is cut short", "0080000000000009"},
        {"a stranger first", {{1, 128, 0, 0}, {0, 0, 0, 0}, address_answer}, "198.51.100.7", "", "0080000000001c20c6336407"},
    };
    std::uint8_t last = 40;
    for (const Case& c : cases) {
        std::string gateway = "127.0.0." + std::to_string(++last);
        ScriptedStun router([&](const Bytes&, int count) { return count == 1 ? c.answers : std::vector<Bytes>{}; }, gateway, 5351);
        auto natpmp = net::natpmp(gateway, 2);
        ASSERT_TRUE(natpmp.ok()) << c.what << ": " << natpmp.error();
        EXPECT_EQ(natpmp->address, c.address) << c.what;
        EXPECT_EQ(natpmp->error, c.error) << c.what;
        EXPECT_EQ(natpmp->to, gateway + ":5351") << c.what;
        EXPECT_EQ(natpmp->from, gateway + ":5351") << c.what;
        EXPECT_EQ(natpmp->sends, 1u) << c.what;
        if (!c.answer.empty()) {
            EXPECT_EQ(natpmp->answer, c.answer) << c.what;
        }
        EXPECT_EQ(natpmp->bytes, natpmp->answer.size() / 2) << c.what;
        EXPECT_LT(natpmp->milliseconds, 1000u) << c.what;
        // Version 0, opcode 0: the address request and nothing else, never a mapping.
        for (const Bytes& request : router.received()) EXPECT_EQ(request, (Bytes{0, 0})) << c.what;
    }
}

TEST(NetNatPmp, SendsAgainOnTheProtocolsScheduleUntilTheTimeIsUp) {
    ScriptedStun silent([](const Bytes&, int) { return std::vector<Bytes>{}; }, "127.0.0.60", 5351);
    auto natpmp = net::natpmp("127.0.0.60", 1);
    ASSERT_TRUE(natpmp.ok()) << natpmp.error();
    EXPECT_EQ(natpmp->error, "no answer in 1 seconds");
    EXPECT_EQ(natpmp->sends, 3u);  // at 0, 0.25 and 0.75 seconds
    EXPECT_EQ(silent.requests(), 3);
    EXPECT_GE(natpmp->milliseconds, 1000u);
    EXPECT_EQ(natpmp->answer, "");
}

TEST(NetNatPmp, AGatewayWithoutNatPmpRefusesAtOnce) {
    auto natpmp = net::natpmp("127.0.0.61", 4);
    ASSERT_TRUE(natpmp.ok()) << natpmp.error();
    EXPECT_EQ(natpmp->error, "Connection refused (os error 111)");
    EXPECT_LT(natpmp->milliseconds, 1000u);
}

TEST(NetNatPmp, OnlyAnIPv4GatewayIsAsked) {
    auto natpmp = net::natpmp("::1", 1);
    ASSERT_FALSE(natpmp.ok());
    EXPECT_EQ(natpmp.error(), "NAT-PMP asks an IPv4 gateway, not ::1");
}

}  // namespace
