/*
 * Table-driven checks of stun_read and stun_request against one fixed request whose transaction
 * bytes run A0 to AB. Datagrams come from stun_message and stun_attribute. xor_ipv6 builds masked
 * address values of any family and length. Each case's reading goes through describe into one
 * comparable string, and the case name is printed on a mismatch.
 */
#include "stun_read.hpp"

#include "testing/stun_servers.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

using net::testing::stun_attribute;
using net::testing::stun_message;
using Bytes = std::vector<std::uint8_t>;

// Distinct transaction bytes let the test see that each byte lands in place.
const net::StunRequest request =
    net::stun_request({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB});
const Bytes request_bytes(request.begin(), request.end());

// Builds an XOR-MAPPED-ADDRESS value with any family byte and only the first address_bytes of
// address, masked as read_xor_mapped unmasks them. Short or odd-family values can be made this
// way.
Bytes xor_ipv6(std::uint8_t family, std::size_t address_bytes, std::uint16_t port, const Bytes& address) {
    std::uint16_t masked = port ^ 0x2112;
    Bytes value{0, family, static_cast<std::uint8_t>(masked >> 8), static_cast<std::uint8_t>(masked)};
    for (std::size_t i = 0; i < address_bytes; ++i) value.push_back(address[i] ^ request[4 + i]);
    return value;
}

// Turns each alternative into one string, so every case compares with EXPECT_EQ.
std::string describe(const net::StunReading& reading) {
    if (std::holds_alternative<net::StunNotOurs>(reading)) return "not ours";
    if (auto* mapped = std::get_if<net::StunMapped>(&reading)) return mapped->address + " " + std::to_string(mapped->port);
    return "failed: " + std::get<net::StunFailed>(reading).reason;
}

// Concatenates parts in order, to place several attributes in one message.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(StunRead, ReadsOnlyWhatTheAnswerHolds) {
    const Bytes v4 = net::testing::xor_mapped_ipv4(request_bytes, {203, 0, 113, 7}, 54321);
    const Bytes v6_address{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09};
    Bytes wrong_id = stun_message(0x0101, request_bytes, stun_attribute(0x0020, v4));
    // Flipping the last transaction byte makes the answer belong to another transaction.
    wrong_id[19] ^= 1;
    // The attribute declares 12 value bytes, but only 4 follow.
    Bytes past_end = stun_message(0x0101, request_bytes, {0x00, 0x20, 0x00, 0x0C, 0, 1, 0, 0});
    Bytes cut_short_header = stun_message(0x0101, request_bytes, stun_attribute(0x0020, v4));
    // 19 bytes, one short of a header.
    cut_short_header.resize(19);

    struct Case {
        const char* what;
        Bytes datagram;
        std::string expected;
    };
    // The "other attributes first" case also holds a 4-byte XOR-MAPPED-ADDRESS that is skipped as
    // too short before the real one. In "declared length stops before the address", the padded 'x'
    // attribute takes exactly the 8 declared bytes.
    const Case cases[] = {
        {"IPv4 mapped address", stun_message(0x0101, request_bytes, stun_attribute(0x0020, v4)), "203.0.113.7 54321"},
        {"IPv6 mapped address", stun_message(0x0101, request_bytes, stun_attribute(0x0020, xor_ipv6(2, 16, 3478, v6_address))),
         "2001:db8::9 3478"},
        {"other attributes first, then the address",
         stun_message(0x0101, request_bytes,
                      joined({stun_attribute(0x8022, {'c', 'o', 't'}), stun_attribute(0x0001, {0, 1, 0, 80, 1, 2, 3, 4}),
                              stun_attribute(0x0020, {0, 1, 0, 0}), stun_attribute(0x0020, v4)})),
         "203.0.113.7 54321"},
        {"shorter than a header", cut_short_header, "not ours"},
        {"another transaction", wrong_id, "not ours"},
        {"a request, not an answer", stun_message(0x0001, request_bytes, {}), "not ours"},
        {"only MAPPED-ADDRESS", stun_message(0x0101, request_bytes, stun_attribute(0x0001, {0, 1, 0, 80, 1, 2, 3, 4})),
         "failed: the answer has no mapped address"},
        {"error with ERROR-CODE 420", stun_message(0x0111, request_bytes, stun_attribute(0x0009, {0, 0, 0xFC | 4, 20})),
         "failed: the server answered error 420"},
        {"error without ERROR-CODE", stun_message(0x0111, request_bytes, {}), "failed: the server answered an error"},
        {"error with a too short ERROR-CODE", stun_message(0x0111, request_bytes, stun_attribute(0x0009, {0, 0, 4})),
         "failed: the server answered an error"},
        {"IPv6 cut short", stun_message(0x0101, request_bytes, stun_attribute(0x0020, xor_ipv6(2, 8, 1, v6_address))),
         "failed: the mapped address is cut short"},
        {"unknown family", stun_message(0x0101, request_bytes, stun_attribute(0x0020, xor_ipv6(3, 4, 1, v6_address))),
         "failed: the mapped address has family 3, which isn't IPv4 or IPv6"},
        {"attribute past the received bytes", past_end, "failed: the answer's attributes run past its end"},
        {"past the end in a message of another type", stun_message(0x0001, request_bytes, {0x80, 0x22, 0x00, 0x40}),
         "failed: the answer's attributes run past its end"},
        {"declared length stops before the address",
         stun_message(0x0101, request_bytes, joined({stun_attribute(0x8022, {'x'}), stun_attribute(0x0020, v4)}), 8),
         "failed: the answer has no mapped address"},
        {"declared length beyond what arrived is cut to it",
         stun_message(0x0101, request_bytes, stun_attribute(0x0020, v4), 400), "203.0.113.7 54321"},
    };
    // c.what names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(describe(net::stun_read(c.datagram, request)), c.expected) << c.what;
    }
}

// The first 8 bytes are the fixed type, length and cookie. The transaction fills bytes 8 to 19.
TEST(StunRead, RequestIsABareBindingHeader) {
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 8), (Bytes{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}));
    EXPECT_EQ(request[8], 0xA0);
    EXPECT_EQ(request[19], 0xAB);
}

}  // namespace
