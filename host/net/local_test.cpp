/*
 * Tests for three loopback-only lookups: the source address the system would choose for a
 * destination, name resolution, and the interface list with its flags and addresses. net::local
 * returns the source address without sending anything, so a destination with no route fails with
 * the system's error text. net::resolve returns every address or the resolver's reason. The
 * interface tests check the loopback record, including the fixed order of its flag words and of
 * its JSON keys.
 */
#include "local.hpp"

#include <gtest/gtest.h>

#include <map>
#include <net/if.h>

using namespace host;

namespace {

TEST(NetLocal, AnswersTheSourceAddressWithoutSending) {
    EXPECT_EQ(net::local("127.0.0.1").value(), "127.0.0.1");
    EXPECT_EQ(net::local("127.5.6.7").value(), "127.0.0.1");
    EXPECT_EQ(net::local("::1").value(), "::1");
    // Text that does not parse as an address fails before any socket is used, so the error is the
    // parser's and not the system's.
    EXPECT_EQ(net::local("not an address").error(), "invalid IP address syntax");
}

TEST(NetLocal, NoRouteFailsWithTheSystemsText) {
    // The tests run with loopback only, so the documentation addresses have no route.
    if (net::local("192.0.2.1").ok()) GTEST_SKIP() << "this machine has a default route";
    EXPECT_EQ(net::local("192.0.2.1").error(), "Network is unreachable (os error 101)");
    EXPECT_EQ(net::local("2001:db8::1").error(), "Network is unreachable (os error 101)");
}

TEST(NetResolve, AnswersAddressesOrTheResolversReason) {
    EXPECT_EQ(net::resolve("127.0.0.1").value(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(net::resolve("::1").value(), std::vector<std::string>{"::1"});
    auto localhost = net::resolve("localhost");
    ASSERT_TRUE(localhost.ok()) << localhost.error();
    EXPECT_NE(std::find(localhost->begin(), localhost->end(), "127.0.0.1"), localhost->end());
    auto unknown = net::resolve("no-such-host.invalid");
    ASSERT_FALSE(unknown.ok());
    // rfind with position 0 only matches at the start, so this is a prefix check; the next line
    // requires some reason text after the prefix.
    EXPECT_EQ(unknown.error().rfind("failed to lookup address information: ", 0), 0u) << unknown.error();
    EXPECT_GT(unknown.error().size(), std::string("failed to lookup address information: ").size());
}

TEST(NetInterfaces, ListsLoopbackWithItsWordsAndPrefixes) {
    auto found = net::interfaces();
    ASSERT_TRUE(found.ok()) << found.error();
    auto lo = std::find_if(found->begin(), found->end(), [](const net::Interface& i) { return i.name == "lo"; });
    ASSERT_NE(lo, found->end());
    // The reported index must match the kernel's own number for "lo".
    EXPECT_EQ(lo->index, ::if_nametoindex("lo"));
    // Linux's loopback carries no multicast flag; the words keep their fixed order.
    EXPECT_EQ(lo->flags, (std::vector<std::string>{"up", "running", "loopback"}));
    std::map<std::string, int> prefixes;
    for (const net::Address& address : lo->addresses) prefixes[address.address] = address.prefix;
    EXPECT_EQ(prefixes["127.0.0.1"], 8);
    // The ::1 entry exists only when IPv6 is enabled on loopback, so its prefix is checked only if
    // it was listed.
    if (prefixes.count("::1")) {
        EXPECT_EQ(prefixes["::1"], 128);
    }
    std::vector<std::string> keys;
    nlohmann::ordered_json record = lo->to_json();
    for (auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "index", "flags", "addresses", "gateways"}));
    EXPECT_TRUE(lo->gateways.empty());
}

TEST(NetInterfaces, FlagWordsFollowTheirFixedOrder) {
    unsigned all = IFF_MULTICAST | IFF_BROADCAST | IFF_POINTOPOINT | IFF_LOOPBACK | IFF_RUNNING | IFF_UP;
    // Promiscuous and no-ARP have no word, so they add nothing; the six named flags still come out
    // in their fixed order, whatever the order of the bits.
    EXPECT_EQ(net::interface_flag_words(all | IFF_PROMISC | IFF_NOARP),
              (std::vector<std::string>{"up", "running", "loopback", "point-to-point", "broadcast", "multicast"}));
    EXPECT_EQ(net::interface_flag_words(IFF_MULTICAST | IFF_UP), (std::vector<std::string>{"up", "multicast"}));
    // A set made only of unnamed flags gives an empty list, not an error.
    EXPECT_TRUE(net::interface_flag_words(IFF_PROMISC).empty());
}

TEST(NetInterfaces, AddressRecordKeepsItsKeyOrderAndNullLifetimes) {
    net::Address address{"fe80::1", 64, {}, std::nullopt, std::nullopt};
    // Empty flags serialize as [] and absent lifetimes as null, so every key is always present.
    EXPECT_EQ(address.to_json().dump(), R"({"address":"fe80::1","prefix":64,"flags":[],"valid":null,"preferred":null})");
}

}  // namespace
