// The send-and-wait loop the UDP probes share, against a scripted peer on loopback: when it sends,
// which datagrams end the wait, and where the deadline and a refusal stop it.
#include "retransmit.hpp"

#include "address.hpp"
#include "testing/stun_servers.hpp"

#include <plinth/fd.hpp>

#include <gtest/gtest.h>

#include <netinet/in.h>

using namespace host;

namespace {

using net::Ending;
using net::Progress;
using net::testing::ScriptedStun;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A UDP socket connected to the loopback endpoint "127.0.0.1:port".
plinth::Fd connected_to(const std::string& endpoint) {
    auto addresses = net::lookup_endpoint(endpoint);
    EXPECT_TRUE(addresses.ok()) << endpoint;
    plinth::Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addresses->front()), sizeof(sockaddr_in)), 0);
    return socket;
}

TEST(NetRetransmit, SendsAtEachMomentBeforeTheDeadlineUntilSettled) {
    struct Case {
        const char* what;
        int take_answer;  // the answer that settles (the peer numbers them 1, 2, …); 0 takes none
        int settle_on_send;  // the send after which the sender is settled; 0 never
        Ending ending;
        std::size_t sends;
        int judged;
    };
    // Waits of 100 and 200 milliseconds put the sends at 0, 0.1 and 0.3 seconds; the next one, at 0.7, would
    // come after the deadline at 0.5, where the wait ends.
    const Case cases[] = {
        {"every answer refused", 0, 0, Ending::deadline, 3, 3},
        {"the second answer taken", 2, 0, Ending::settled, 2, 2},
        {"the sender settled by its second send", 0, 2, Ending::settled, 2, 1},
    };
    const milliseconds moments[] = {milliseconds(0), milliseconds(100), milliseconds(300)};
    for (const Case& c : cases) {
        ScriptedStun peer([](const Bytes&, int count) { return std::vector<Bytes>{{static_cast<std::uint8_t>(count)}}; });
        plinth::Fd socket = connected_to(peer.endpoint());
        const Clock::time_point start = Clock::now();
        std::vector<milliseconds> sent_at;
        int judged = 0;
        auto send = [&] {
            sent_at.push_back(std::chrono::duration_cast<milliseconds>(Clock::now() - start));
            EXPECT_EQ(::send(socket.get(), "?", 1, 0), 1) << c.what;
            return static_cast<int>(sent_at.size()) == c.settle_on_send ? Progress::settled : Progress::waiting;
        };
        auto judge = [&](std::span<const std::uint8_t> datagram, const sockaddr_storage& from) {
            judged += 1;
            EXPECT_EQ(Bytes(datagram.begin(), datagram.end()), Bytes{static_cast<std::uint8_t>(judged)}) << c.what;
            EXPECT_EQ(net::endpoint_text(reinterpret_cast<const sockaddr*>(&from)), peer.endpoint()) << c.what;
            return datagram[0] == c.take_answer ? Progress::settled : Progress::waiting;
        };
        auto ending = net::retransmit(
            {.socket = socket.get(), .first_wait = milliseconds(100), .deadline = start + milliseconds(500)}, send, judge);
        auto took = Clock::now() - start;

        ASSERT_TRUE(ending.ok()) << c.what << ": " << ending.error();
        EXPECT_EQ(*ending, c.ending) << c.what;
        ASSERT_EQ(sent_at.size(), c.sends) << c.what;
        for (std::size_t i = 0; i < sent_at.size(); ++i) {
            EXPECT_GE(sent_at[i], moments[i]) << c.what << ", send " << i + 1;
            EXPECT_LT(sent_at[i], moments[i] + milliseconds(90)) << c.what << ", send " << i + 1;
        }
        EXPECT_EQ(judged, c.judged) << c.what;
        if (c.ending == Ending::deadline) {
            EXPECT_GE(took, milliseconds(500)) << c.what;
            EXPECT_LT(took, milliseconds(600)) << c.what;
        } else {
            EXPECT_LT(took, milliseconds(300)) << c.what;  // settled ends the wait at once
        }
    }
}

TEST(NetRetransmit, ARefusalEndsTheWaitOnlyWhereItIsTheAnswer) {
    for (bool refusal_ends : {true, false}) {
        // Nothing listens there, so loopback answers every send with an ICMP port unreachable.
        plinth::Fd socket = connected_to("127.0.0.1:" + std::to_string(net::testing::free_port("127.0.0.1", true)));
        std::size_t sends = 0;
        int judged = 0;
        const Clock::time_point start = Clock::now();
        auto ending = net::retransmit(
            {.socket = socket.get(), .first_wait = milliseconds(100), .deadline = start + milliseconds(400),
             .refusal_ends = refusal_ends},
            [&] {
                sends += 1;
                // Each refusal was read before the next send, so none of them fails it.
                EXPECT_EQ(::send(socket.get(), "?", 1, 0), 1) << refusal_ends;
                return Progress::waiting;
            },
            [&](std::span<const std::uint8_t>, const sockaddr_storage&) {
                judged += 1;
                return Progress::waiting;
            });
        ASSERT_TRUE(ending.ok()) << ending.error();
        EXPECT_EQ(*ending, refusal_ends ? Ending::refused : Ending::deadline) << refusal_ends;
        EXPECT_EQ(sends, refusal_ends ? 1u : 3u) << refusal_ends;  // at 0, 0.1 and 0.3 seconds
        EXPECT_EQ(judged, 0) << refusal_ends;
    }
}

}  // namespace
