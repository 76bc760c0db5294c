// The wait every UDP probe shares: a request sent at once and again after each wait, every wait twice
// the one before, while each datagram that arrives goes to the caller, until the caller is settled or
// the deadline comes. What is sent, to where, and which datagram answers it are the caller's.
#pragma once

#include <plinth/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <sys/socket.h>

namespace host::net {

enum class Progress { waiting, settled };

enum class Ending {
    settled,   // the sender or the judge of answers said so
    refused,   // the connected peer refused: nothing listens at its port
    deadline,  // the time is up
};

struct Retransmission {
    int socket = -1;                                 // where answers arrive; it need not be the one that sends
    std::chrono::milliseconds first_wait{500};       // from the first send to the second
    std::chrono::steady_clock::time_point deadline;  // no send and no wait after it
    // On a connected socket a refused receive is the peer's own answer; on an unconnected one it is an
    // ICMP unreachable about just one of its destinations, and the wait goes on.
    bool refusal_ends = false;
    std::size_t largest = 1500;  // bytes kept of one datagram
};

using SendRequest = std::function<Progress()>;
using JudgeAnswer = std::function<Progress(std::span<const std::uint8_t> datagram, const sockaddr_storage& from)>;

// `send` sends the request, or each one still unsettled, and is settled when nothing is left to wait
// for (a send that fails may settle it); `judge` sees every datagram that arrives, in order. Fails
// only when the socket cannot be waited on or read.
plinth::Result<Ending> retransmit(const Retransmission& how, const SendRequest& send, const JudgeAnswer& judge);

}  // namespace host::net
