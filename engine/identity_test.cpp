/*
 * Checks version splitting case by case, then the client name and peer id prefix built from it,
 * against the linked libtorrent version.
 */
#include "identity.hpp"

#include <gtest/gtest.h>

#include <libtorrent/version.hpp>

namespace {

TEST(Identity, VersionNumbers) {
    struct Case {
        const char* version;
        std::array<int, 3> numbers;
    };
    // "1..3" gets a middle 0 from its empty piece, and the twenty-digit piece overflows an int, so
    // from_chars fails and it counts as 0.
    const Case cases[] = {
        {"0.1.0", {0, 1, 0}},   {"1.2", {1, 2, 0}},       {"1.2.3-beta", {1, 2, 0}},
        {"", {0, 0, 0}},        {"7", {7, 0, 0}},         {"1.2.3.4", {1, 2, 3}},
        {"a.b.c", {0, 0, 0}},   {"1..3", {1, 0, 3}},      {"+1.-2.3", {0, 0, 3}},
        {"99999999999999999999.1", {0, 1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::version_numbers(c.version), c.numbers) << c.version;
}

TEST(Identity, ClientNameAndFingerprint) {
    EXPECT_EQ(engine::client_name("tolvane", "0.1.0"),
              std::string("tolvane/0.1.0 libtorrent/") + lt::version());
    EXPECT_EQ(engine::peer_fingerprint("0.1.0"), "-QV0100-");
    EXPECT_EQ(engine::peer_fingerprint("1.2.3-beta"), "-QV1200-");
    EXPECT_EQ(engine::peer_fingerprint(""), "-QV0000-");
}

}  // namespace
