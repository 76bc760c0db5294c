#include "stun_exchange.hpp"

#include "address.hpp"
#include "stun_read.hpp"

#include <plinth/data.hpp>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/random.h>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

struct StunAsk {
    Binding binding;
    std::optional<sockaddr_storage> destination;
    StunRequest request{};              // the header, which an answer's transaction must match
    std::vector<std::uint8_t> wire;     // what is sent: the header, and CHANGE-REQUEST when asked for
    Clock::time_point next_send;
    std::chrono::milliseconds wait{500};
    bool done = false;
};

socklen_t size_of(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The request as sent: with a CHANGE-REQUEST its header counts the attribute's 8 bytes.
std::vector<std::uint8_t> wire_of(const StunRequest& request, std::uint8_t change) {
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
    auto resolved = lookup_endpoint(outgoing.server);
    if (!resolved.ok()) {
        ask.binding.error = resolved.error();
        ask.done = true;
        return ask;
    }
    int wanted = family == 6 ? AF_INET6 : AF_INET;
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
    if (::getentropy(transaction.data(), transaction.size()) != 0) return plinth::last_os_error();
    ask.request = stun_request(transaction);
    ask.wire = wire_of(ask.request, outgoing.change);
    return ask;
}

}  // namespace

bool ignorable_receive_error(int error) {
    // Would-block and timeouts are the ordinary end of a wait; refused and reset are how the
    // system reports an ICMP unreachable on a UDP socket, which says nothing about other servers.
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT || error == ECONNREFUSED ||
           error == ECONNRESET || error == EINTR;
}

Clock::time_point deadline_after(Clock::time_point start, std::uint64_t seconds) {
    return start + std::chrono::seconds(std::min<std::uint64_t>(seconds, 100ull * 365 * 86400));
}

std::uint64_t elapsed_ms(Clock::time_point start, Clock::time_point now) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

plinth::Result<BoundSocket> bind_udp(std::uint8_t family, std::uint16_t port) {
    int domain = family == 6 ? AF_INET6 : AF_INET;
    plinth::Fd socket(::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return plinth::last_os_error();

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
    std::vector<StunAsk> asks;
    for (const StunOutgoing& one : outgoing) {
        auto ask = make_ask(one, family);
        if (!ask.ok()) return std::move(ask).take_error();
        asks.push_back(std::move(*ask));
    }

    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = deadline_after(start, seconds);
    for (StunAsk& ask : asks) ask.next_send = start;

    std::uint8_t buffer[1500];
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= deadline) {
            for (StunAsk& ask : asks) {
                if (ask.done) continue;
                ask.binding.error = "no answer in " + std::to_string(seconds) + " seconds";
                ask.binding.milliseconds = elapsed_ms(start, now);
                ask.done = true;
            }
            break;
        }
        for (StunAsk& ask : asks) {
            if (ask.done || !ask.destination || ask.next_send > now) continue;
            ssize_t sent = ::sendto(socket, ask.wire.data(), ask.wire.size(), 0,
                                    reinterpret_cast<const sockaddr*>(&*ask.destination), size_of(*ask.destination));
            if (sent < 0) {
                ask.binding.error = plinth::last_os_error().text;
                ask.binding.milliseconds = elapsed_ms(start, Clock::now());
                ask.done = true;
                continue;
            }
            ask.binding.sends += 1;
            ask.next_send = now + ask.wait;
            ask.wait *= 2;
        }
        if (std::all_of(asks.begin(), asks.end(), [](const StunAsk& ask) { return ask.done; })) break;

        Clock::time_point wake = deadline;
        for (const StunAsk& ask : asks) {
            if (!ask.done) wake = std::min(wake, ask.next_send);
        }
        now = Clock::now();
        if (wake <= now) continue;
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
        timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000), static_cast<long>(wait.count() % 1'000'000'000)};
        pollfd readable{socket, POLLIN, 0};
        int ready = ::ppoll(&readable, 1, &timeout, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return plinth::last_os_error();
        }
        if (ready == 0) continue;

        sockaddr_storage sender{};
        socklen_t sender_size = sizeof sender;
        ssize_t received = ::recvfrom(socket, buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&sender), &sender_size);
        if (received < 0) {
            if (ignorable_receive_error(errno)) continue;
            return plinth::last_os_error();
        }
        std::span<const std::uint8_t> datagram(buffer, static_cast<std::size_t>(received));
        for (StunAsk& ask : asks) {
            if (ask.done) continue;
            StunReading reading = stun_read(datagram, ask.request);
            if (std::holds_alternative<StunNotOurs>(reading)) continue;
            if (auto* mapped = std::get_if<StunMapped>(&reading)) {
                ask.binding.address = mapped->address;
                ask.binding.port = mapped->port;
            } else {
                ask.binding.error = std::get<StunFailed>(reading).reason;
            }
            ask.binding.bytes = datagram.size();
            ask.binding.from = endpoint_text(reinterpret_cast<const sockaddr*>(&sender));
            ask.binding.answer = plinth::bytes_to_base16(datagram);
            ask.binding.milliseconds = elapsed_ms(start, Clock::now());
            ask.done = true;
            break;
        }
    }

    std::vector<Binding> bindings;
    for (StunAsk& ask : asks) bindings.push_back(std::move(ask.binding));
    return bindings;
}

}  // namespace host::net
