/*
 * Asks several STUN servers for their Binding over one UDP socket and collects one Binding per
 * server. make_ask resolves each server and builds its request, and a server that cannot be asked
 * is marked done at once. stun_exchange then hands two lambdas to retransmit. send writes every
 * unsettled request again, and judge matches each arriving datagram to the first unsettled request
 * whose transaction it carries. The call ends when every server is settled or the deadline passes,
 * and the Bindings come back in the order of the input. bind_udp, deadline_after and elapsed_ms
 * are also used by the hairpin test.
 */
#include "stun_exchange.hpp"

#include "address.hpp"
#include "retransmit.hpp"
#include "stun_read.hpp"

#include <plinth/data.hpp>

#include <algorithm>
#include <optional>
#include <sys/random.h>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// One server's state during the exchange. destination is set only when make_ask reached the point
// of sending. Once done is true, neither send nor judge touches the ask again, so its binding is
// final.
struct StunAsk {
    Binding binding;
    std::optional<sockaddr_storage> destination;
    StunRequest request{};              // the header, which an answer's transaction must match
    std::vector<std::uint8_t> wire;     // what is sent: the header, and CHANGE-REQUEST when asked for
    bool done = false;
};

// sendto needs the family's own address length; any family other than AF_INET6 is taken as IPv4.
socklen_t size_of(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The request as sent: with a CHANGE-REQUEST its header counts the attribute's 8 bytes.
std::vector<std::uint8_t> wire_of(const StunRequest& request, std::uint8_t change) {
    // Byte 3 is the low byte of the message length, which is 0 in a bare request. Setting it to 8
    // counts the 4-byte attribute header and the 4-byte value. For change_address | change_port
    // (0x06) the wire is 28 bytes ending in 0x06. Only the wire changes: request stays the bare
    // header, and stun_read compares only bytes 4 to 19, so the answer still matches.
    std::vector<std::uint8_t> wire(request.begin(), request.end());
    if (change == 0) return wire;
    wire[3] = 8;
    wire.insert(wire.end(), {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, change});
    return wire;
}

// Resolves the server and builds its request; a server that cannot be asked is settled at once.
plinth::Result<StunAsk> make_ask(const StunOutgoing& outgoing, std::uint8_t family) {
    StunAsk ask;
    ask.binding.server = outgoing.server;
    // A lookup failure is kept in the binding rather than failing the call, so one bad server does
    // not stop the others.
    auto resolved = lookup_endpoint(outgoing.server);
    if (!resolved.ok()) {
        ask.binding.error = resolved.error();
        ask.done = true;
        return ask;
    }
    // As in bind_udp, 6 means IPv6 and any other value means IPv4.
    int wanted = family == 6 ? AF_INET6 : AF_INET;
    // The first address of the wanted family, in the resolver's order.
    auto match = std::find_if(resolved->begin(), resolved->end(),
                              [&](const sockaddr_storage& address) { return address.ss_family == wanted; });
    if (match == resolved->end()) {
        ask.binding.error = outgoing.server + " has no IPv" + std::to_string(family) + " address";
        ask.done = true;
        return ask;
    }
    ask.destination = *match;
    ask.binding.to = endpoint_text(reinterpret_cast<const sockaddr*>(&*match));
    std::array<std::uint8_t, 12> transaction;
    // Each server gets its own random transaction id, so answers arriving on the shared socket can
    // be told apart. A getentropy failure fails the whole exchange.
    if (::getentropy(transaction.data(), transaction.size()) != 0) return plinth::last_os_error();
    ask.request = stun_request(transaction);
    ask.wire = wire_of(ask.request, outgoing.change);
    return ask;
}

}  // namespace

// The cap is 100 years in seconds, 3,153,600,000, so even the largest uint64 limit adds to start
// without overflowing the time_point.
Clock::time_point deadline_after(Clock::time_point start, std::uint64_t seconds) {
    return start + std::chrono::seconds(std::min<std::uint64_t>(seconds, 100ull * 365 * 86400));
}

// duration_cast truncates, so 1,999 microseconds count as 1 ms.
std::uint64_t elapsed_ms(Clock::time_point start, Clock::time_point now) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

plinth::Result<BoundSocket> bind_udp(std::uint8_t family, std::uint16_t port) {
    int domain = family == 6 ? AF_INET6 : AF_INET;
    plinth::Fd socket(::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return plinth::last_os_error();

    // Zeroed so the fields that are not set below stay zero.
    sockaddr_storage bound{};
    socklen_t bound_size;
    if (domain == AF_INET6) {
        auto* any = reinterpret_cast<sockaddr_in6*>(&bound);
        any->sin6_family = AF_INET6;
        any->sin6_addr = in6addr_any;
        any->sin6_port = htons(port);
        bound_size = sizeof(sockaddr_in6);
    } else {
        auto* any = reinterpret_cast<sockaddr_in*>(&bound);
        any->sin_family = AF_INET;
        any->sin_addr.s_addr = htonl(INADDR_ANY);
        any->sin_port = htons(port);
        bound_size = sizeof(sockaddr_in);
    }
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&bound), bound_size) != 0) return plinth::last_os_error();
    // getsockname treats the size as in and out, so it is reset to the whole storage. With port 0
    // this reports the port the system chose.
    bound_size = sizeof bound;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
        return plinth::last_os_error();
    }
    std::uint16_t local = ntohs(domain == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return BoundSocket{std::move(socket), local};
}

plinth::Result<std::vector<Binding>> stun_exchange(int socket, const std::vector<StunOutgoing>& outgoing,
                                                   std::uint8_t family, std::uint64_t seconds) {
    // Every ask is built before anything is sent. Only an entropy failure returns early here.
    std::vector<StunAsk> asks;
    for (const StunOutgoing& one : outgoing) {
        auto ask = make_ask(one, family);
        if (!ask.ok()) return std::move(ask).take_error();
        asks.push_back(std::move(*ask));
    }

    // With no asks, all_of is true and the exchange is settled at once.
    auto settled = [&] {
        bool all = std::all_of(asks.begin(), asks.end(), [](const StunAsk& ask) { return ask.done; });
        return all ? Progress::settled : Progress::waiting;
    };
    // start is taken after the lookups, so an ask settled in make_ask keeps 0 milliseconds.
    const Clock::time_point start = Clock::now();
    // Every server is asked on one schedule, so the servers still unsettled are sent to together.
    auto send = [&] {
        for (StunAsk& ask : asks) {
            if (ask.done || !ask.destination) continue;
            ssize_t sent = ::sendto(socket, ask.wire.data(), ask.wire.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&*ask.destination), size_of(*ask.destination));
            // A send failure settles only that server, with the OS error text.
            if (sent < 0) {
                ask.binding.error = plinth::last_os_error().text;
                ask.binding.milliseconds = elapsed_ms(start, Clock::now());
                ask.done = true;
                continue;
            }
            // sends counts only sendto calls that succeeded.
            ask.binding.sends += 1;
        }
        return settled();
    };
    // Settled asks are skipped, so a late copy of an answer, even one carrying an error, cannot
    // overwrite a result. The first match ends the loop. A StunFailed reading also settles its ask
    // and still keeps bytes, from and answer.
    auto judge = [&](std::span<const std::uint8_t> datagram, const sockaddr_storage& sender) {
        for (StunAsk& ask : asks) {
            if (ask.done) continue;
            StunReading reading = stun_read(datagram, ask.request);
            if (std::holds_alternative<StunNotOurs>(reading)) continue;
            if (auto* mapped = std::get_if<StunMapped>(&reading)) {
                ask.binding.address = mapped->address;
                ask.binding.port = mapped->port;
            } else {
                // The reading is neither StunNotOurs nor StunMapped here, so it holds StunFailed.
                ask.binding.error = std::get<StunFailed>(reading).reason;
            }
            ask.binding.bytes = datagram.size();
            ask.binding.from = endpoint_text(reinterpret_cast<const sockaddr*>(&sender));
            ask.binding.answer = plinth::bytes_to_base16(datagram);
            ask.binding.milliseconds = elapsed_ms(start, Clock::now());
            ask.done = true;
            break;
        }
        return settled();
    };
    // Under a 2-second limit the tests see sends at 0, 0.5 and 1.5 seconds.
    auto ending = retransmit({.socket = socket, .first_wait = std::chrono::milliseconds(500),
                              .deadline = deadline_after(start, seconds)},
                             send, judge);
    // A failure of the socket itself drops every per-server result.
    if (!ending.ok()) return std::move(ending).take_error();
    if (*ending == Ending::deadline) {
        Clock::time_point now = Clock::now();
        for (StunAsk& ask : asks) {
            if (ask.done) continue;
            // The text uses seconds as given, not the capped value.
            ask.binding.error = "no answer in " + std::to_string(seconds) + " seconds";
            ask.binding.milliseconds = elapsed_ms(start, now);
        }
    }

    std::vector<Binding> bindings;
    // The bindings keep the order of outgoing.
    for (StunAsk& ask : asks) bindings.push_back(std::move(ask.binding));
    return bindings;
}

}  // namespace host::net
