// The work behind every STUN command: Binding requests from one bound UDP socket to several servers,
// each sent again after a doubling wait until it is settled or the time is up. The requests may carry
// RFC 5780's CHANGE-REQUEST, which asks the server to answer from its other address or port.
#pragma once

#include "stun.hpp"

#include <plinth/fd.hpp>
#include <plinth/result.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace host::net {

// CHANGE-REQUEST's flags (RFC 5780): answer from the other address, from the other port.
constexpr std::uint8_t change_address = 0x04;
constexpr std::uint8_t change_port = 0x02;

struct StunOutgoing {
    std::string server;        // a host name or address with a port
    std::uint8_t change = 0;   // CHANGE-REQUEST flags; 0 sends the bare 20-byte request
};

struct BoundSocket {
    plinth::Fd fd;
    std::uint16_t local = 0;  // the port it is bound to
};

// A UDP socket of the family (6 for IPv6, anything else IPv4) bound to the unspecified address and
// `port` (0 lets the system choose).
plinth::Result<BoundSocket> bind_udp(std::uint8_t family, std::uint16_t port);

// Asks every server from `socket` and answers one Binding per server, in order. Fails only when the
// socket cannot be used; each server's own failure is in its `error`.
plinth::Result<std::vector<Binding>> stun_exchange(int socket, const std::vector<StunOutgoing>& outgoing,
                                                   std::uint8_t family, std::uint64_t seconds);

// The deadline `seconds` after `start`; a limit beyond any real wait stands for none without overflowing.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point start,
                                                     std::uint64_t seconds);

// Whole milliseconds from `start` to `now`, rounded down.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

}  // namespace host::net
