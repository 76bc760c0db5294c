/*
 * End-to-end tests of net::stun against real coturn servers and ScriptedStun servers, which answer
 * with whatever bytes their script returns. The tests check each server's Binding fields, the
 * local port, timing, retransmission, and which failures stay per server and which fail the whole
 * command. The last test pins the JSON key order of a Binding.
 */
#include "local.hpp"
#include "stun.hpp"

#include "testing/stun_servers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace host;

namespace {

using net::testing::Coturn;
using net::testing::ScriptedStun;
using net::testing::stun_attribute;
using net::testing::stun_message;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

TEST(NetStun, TwoRealServersSeeTheSameLocalSocket) {
    Coturn first("127.0.0.1");
    Coturn second("127.0.0.2");
    auto started = Clock::now();
    // Both servers are asked at once over one local socket.
    auto bindings = net::stun({first.endpoint(), second.endpoint()}, 4, 0, 5);
    auto took = Clock::now() - started;
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    EXPECT_NE(bindings->local, 0);
    ASSERT_EQ(bindings->servers.size(), 2u);
    const std::string addresses[] = {"127.0.0.1", "127.0.0.2"};
    for (std::size_t i = 0; i < 2; ++i) {
        const net::Binding& binding = bindings->servers[i];
        std::string endpoint = i == 0 ? first.endpoint() : second.endpoint();
        EXPECT_EQ(binding.error, "");
        EXPECT_EQ(binding.server, endpoint);
        EXPECT_EQ(binding.to, endpoint);
        EXPECT_EQ(binding.from, endpoint);
        // coturn answers from the address it was asked on, and sees the source the routing chose.
        EXPECT_EQ(binding.address, "127.0.0.1");
        // On loopback there is no NAT, so the mapped port is the local one.
        EXPECT_EQ(binding.port, bindings->local);
        // Each answer comes within the first 500 ms wait, so there is no resend.
        EXPECT_EQ(binding.sends, 1u);
        // base16 uses two characters per byte.
        EXPECT_EQ(binding.answer.size(), binding.bytes * 2);
        // Type 0101, the answer's own length field copied from itself, then the cookie in
        // lowercase hex.
        EXPECT_EQ(binding.answer.substr(0, 16), "0101" + binding.answer.substr(4, 4) + "2112a442");
        EXPECT_LT(binding.milliseconds, 5000u);
    }
    // Settled servers end the call; it does not sit out its time limit.
    EXPECT_LT(took, std::chrono::seconds(4));
}

TEST(NetStun, IPv6ServerAndTheChosenLocalPort) {
    Coturn server("::1");
    // A port chosen beforehand lets the test check that the socket was bound to it.
    std::uint16_t port = net::testing::free_port("::", true);
    auto bindings = net::stun({server.endpoint()}, 6, port, 5);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    EXPECT_EQ(bindings->local, port);
    ASSERT_EQ(bindings->servers.size(), 1u);
    EXPECT_EQ(bindings->servers[0].error, "");
    // IPv6 endpoint text puts the address in brackets.
    EXPECT_EQ(bindings->servers[0].to, "[::1]:" + std::to_string(server.port()));
    EXPECT_EQ(bindings->servers[0].address, "::1");
    EXPECT_EQ(bindings->servers[0].port, port);
}

TEST(NetStun, ServersThatCannotBeAskedAreSettledWithoutSending) {
    std::string unknown = "no-such-host.invalid";
    auto expected_lookup_text = net::resolve(unknown);
    ASSERT_FALSE(expected_lookup_text.ok());
    // Four servers that cannot be asked in an IPv6 call: an unresolvable host, an IPv4-only
    // literal, a text without a port, and a non-numeric port.
    auto bindings = net::stun({unknown + ":3478", "127.0.0.1:3478", "127.0.0.1", "127.0.0.1:http3"}, 6, 0, 1);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    ASSERT_EQ(bindings->servers.size(), 4u);
    EXPECT_EQ(bindings->servers[0].error, expected_lookup_text.error());
    EXPECT_EQ(bindings->servers[1].error, "127.0.0.1:3478 has no IPv6 address");
    EXPECT_NE(bindings->servers[2].error, "");
    EXPECT_NE(bindings->servers[3].error, "");
    // None was sent to. Each was settled before the clock started, and none got a destination.
    for (const net::Binding& binding : bindings->servers) {
        EXPECT_EQ(binding.sends, 0u) << binding.server;
        EXPECT_EQ(binding.milliseconds, 0u) << binding.server;
        EXPECT_EQ(binding.to, "") << binding.server;
    }
}

TEST(NetStun, EmptyListAndZeroSecondsAnswerAtOnce) {
    // An empty list returns at once even with 30 seconds allowed.
    auto empty = net::stun({}, 4, 0, 30);
    ASSERT_TRUE(empty.ok());
    EXPECT_NE(empty->local, 0);
    EXPECT_TRUE(empty->servers.empty());
    EXPECT_EQ(empty->to_json().dump(), R"({"local":)" + std::to_string(empty->local) + R"(,"servers":[]})");

    ScriptedStun silent([](const Bytes&, int) { return std::vector<Bytes>{}; });
    // With zero seconds the deadline is the start, so nothing is sent and the server sees no
    // request.
    auto zero = net::stun({silent.endpoint()}, 4, 0, 0);
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero->servers[0].error, "no answer in 0 seconds");
    EXPECT_EQ(zero->servers[0].sends, 0u);
    EXPECT_EQ(silent.requests(), 0);
}

TEST(NetStun, PortInUseFailsTheWholeCommand) {
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Binding port 0 makes the system pick a free port, and net::stun is then asked for that same
    // one.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t size = sizeof any;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &size);
    auto bindings = net::stun({"127.0.0.1:3478"}, 4, ntohs(any.sin_port), 1);
    ::close(holder);
    ASSERT_FALSE(bindings.ok());
    // A bind failure is the whole command's error, not a per-server one.
    EXPECT_EQ(bindings.error(), "Address already in use (os error 98)");
}

TEST(NetStun, RetransmitsUntilAnsweredAndDropsWhatIsNotItsAnswer) {
    // The first send gets an answer for another transaction; the second gets the real answer
    // twice, the copy carrying an error that must not replace what was already settled.
    ScriptedStun late([](const Bytes& request, int count) {
        if (count == 1) {
            Bytes stranger = request;
            // Changing transaction byte 10 makes the first answer not ours, so a second send is
            // needed.
            stranger[10] ^= 0xFF;
            return std::vector<Bytes>{stun_message(0x0101, stranger, stun_attribute(0x0020, net::testing::xor_mapped_ipv4(stranger, {1, 1, 1, 1}, 1)))};
        }
        Bytes good = stun_message(0x0101, request, stun_attribute(0x0020, net::testing::xor_mapped_ipv4(request, {198, 51, 100, 4}, 40000)));
        // The error copy arrives after the good answer and is ignored.
        Bytes refusal = stun_message(0x0111, request, stun_attribute(0x0009, {0, 0, 5, 0}));
        return std::vector<Bytes>{good, refusal};
    });
    ScriptedStun silent([](const Bytes&, int) { return std::vector<Bytes>{}; });
    // A closed port: the system may report the ICMP unreachable as a refused connection.
    std::string closed = "127.0.0.1:" + std::to_string(net::testing::free_port("127.0.0.1", true));

    // The silent and closed servers keep the call running to its 2-second limit.
    auto bindings = net::stun({late.endpoint(), silent.endpoint(), closed}, 4, 0, 2);
    ASSERT_TRUE(bindings.ok()) << bindings.error();
    const net::Binding& answered = bindings->servers[0];
    EXPECT_EQ(answered.error, "");
    EXPECT_EQ(answered.address, "198.51.100.4");
    EXPECT_EQ(answered.port, 40000);
    EXPECT_EQ(answered.sends, 2u);
    EXPECT_GE(answered.milliseconds, 500u);  // counted from the start, not from the second send
    EXPECT_LT(answered.milliseconds, 1500u);
    // 20 header bytes plus an 8-byte IPv4 value behind a 4-byte attribute header.
    EXPECT_EQ(answered.bytes, 32u);

    for (std::size_t i : {1, 2}) {
        const net::Binding& unanswered = bindings->servers[i];
        EXPECT_EQ(unanswered.error, "no answer in 2 seconds");
        EXPECT_EQ(unanswered.sends, 3u);  // at 0, 0.5 and 1.5 seconds
        EXPECT_GE(unanswered.milliseconds, 2000u);
        EXPECT_EQ(unanswered.from, "");
        EXPECT_EQ(unanswered.answer, "");
    }
    // Three sends from the client mean three requests reached the silent server.
    EXPECT_EQ(silent.requests(), 3);
}

// Each failing answer is still recorded: the sender, byte count and hex, with no address or port.
TEST(NetStun, FailingAnswersKeepWhatArrived) {
    struct Case {
        const char* what;
        std::function<Bytes(const Bytes&)> answer;
        std::string error;
    };
    const Case cases[] = {
        {"error 420", [](const Bytes& r) { return stun_message(0x0111, r, stun_attribute(0x0009, {0, 0, 4, 20})); },
         "the server answered error 420"},
        {"error without a code", [](const Bytes& r) { return stun_message(0x0111, r, {}); }, "the server answered an error"},
        {"only MAPPED-ADDRESS",
         [](const Bytes& r) { return stun_message(0x0101, r, stun_attribute(0x0001, {0, 1, 0, 80, 127, 0, 0, 1})); },
         "the answer has no mapped address"},
        {"IPv6 cut short",
         [](const Bytes& r) { return stun_message(0x0101, r, stun_attribute(0x0020, {0, 2, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8})); },
         "the mapped address is cut short"},
        {"unknown family",
         [](const Bytes& r) { return stun_message(0x0101, r, stun_attribute(0x0020, {0, 9, 0, 1, 1, 2, 3, 4})); },
         "the mapped address has family 9, which isn't IPv4 or IPv6"},
        {"attributes past the end", [](const Bytes& r) { return stun_message(0x0101, r, {0, 0x20, 0, 8, 0, 1}); },
         "the answer's attributes run past its end"},
    };
    for (const Case& c : cases) {
        Bytes sent;
        // sent keeps the exact datagram, so its size and hex can be compared.
        ScriptedStun server([&](const Bytes& request, int) {
            sent = c.answer(request);
            return std::vector<Bytes>{sent};
        });
        auto bindings = net::stun({server.endpoint()}, 4, 0, 3);
        ASSERT_TRUE(bindings.ok()) << c.what;
        const net::Binding& binding = bindings->servers[0];
        EXPECT_EQ(binding.error, c.error) << c.what;
        EXPECT_EQ(binding.address, "") << c.what;
        EXPECT_EQ(binding.port, 0) << c.what;
        EXPECT_EQ(binding.from, server.endpoint()) << c.what;
        EXPECT_EQ(binding.bytes, sent.size()) << c.what;
        std::string hex;
        for (std::uint8_t byte : sent) {
            char digits[3];
            // Lowercase two-digit hex, the same form bytes_to_base16 produces.
            std::snprintf(digits, sizeof digits, "%02x", byte);
            hex += digits;
        }
        EXPECT_EQ(binding.answer, hex) << c.what;
    }
}

TEST(NetStun, RecordsKeepTheirKeyOrder) {
    // Fields in declaration order: server, to, address, port, milliseconds, sends, bytes, from,
    // answer, error. The JSON must keep that order.
    net::Binding binding{"s:1", "1.2.3.4:1", "5.6.7.8", 9, 10, 2, 32, "1.2.3.4:1", "0101", ""};
    EXPECT_EQ(binding.to_json().dump(),
              R"({"server":"s:1","to":"1.2.3.4:1","address":"5.6.7.8","port":9,"milliseconds":10,"sends":2,)"
              R"("bytes":32,"from":"1.2.3.4:1","answer":"0101","error":""})");
}

}  // namespace
