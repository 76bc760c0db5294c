/*
 * Tests whether a NAT hairpins, using two local sockets. The mapped socket learns its public
 * endpoint through stun_exchange. If that fails, the result holds only the binding and its time.
 * Otherwise a second socket on a system-chosen port sends a fresh bare Binding request to that
 * endpoint. retransmit resends it from the second socket and reads the mapped socket until the
 * very same bytes arrive, a send fails, or the deadline passes. A Result error means a socket or
 * entropy failure, not a missing hairpin.
 */
#include "stun_hairpin.hpp"

#include "address.hpp"
#include "retransmit.hpp"
#include "stun_exchange.hpp"
#include "stun_read.hpp"

#include <plinth/data.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <sys/random.h>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// The mapped address and port as a socket address; the server's texts came from inet_ntop.
sockaddr_storage endpoint_of(const Binding& binding, socklen_t& size) {
    // An address containing a colon is IPv6, since inet_ntop's IPv4 text has none. size is set to
    // the size of the family's struct for sendto.
    sockaddr_storage storage{};
    if (binding.address.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(binding.port);
        ::inet_pton(AF_INET6, binding.address.c_str(), &v6->sin6_addr);
        size = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(binding.port);
        ::inet_pton(AF_INET, binding.address.c_str(), &v4->sin_addr);
        size = sizeof *v4;
    }
    return storage;
}

}  // namespace

// ordered_json keeps the keys in this order.
nlohmann::ordered_json Hairpin::to_json() const {
    return {{"local", local},   {"binding", binding.to_json()}, {"to", to},     {"sends", sends},
            {"milliseconds", milliseconds}, {"arrived", arrived}, {"from", from}, {"answer", answer},
            {"error", error}};
}

plinth::Result<Hairpin> stun_hairpin(const std::string& server, std::uint8_t family, std::uint16_t port,
                                     std::uint64_t seconds) {
    auto mapped = bind_udp(family, port);
    if (!mapped.ok()) return std::move(mapped).take_error();
    const Clock::time_point start = Clock::now();
    // The one deadline spans both phases. stun_exchange may use up part of seconds, and the
    // hairpin wait gets only what is left. All milliseconds count from this start.
    const Clock::time_point deadline = deadline_after(start, seconds);

    Hairpin result;
    result.local = mapped->local;
    // There is one StunOutgoing with change 0, so there is exactly one binding, taken by front().
    auto bindings = stun_exchange(mapped->fd.get(), {{server}}, family, seconds);
    if (!bindings.ok()) return std::move(bindings).take_error();
    result.binding = std::move(bindings->front());
    // With no mapping, to, sends and arrived keep their defaults.
    if (!result.binding.error.empty()) {
        result.milliseconds = result.binding.milliseconds;
        return result;
    }

    // Port 0 lets the system choose, so the request leaves from a different port than the mapped
    // one.
    auto sender = bind_udp(family, 0);
    if (!sender.ok()) return std::move(sender).take_error();
    socklen_t size;
    sockaddr_storage destination = endpoint_of(result.binding, size);
    result.to = endpoint_text(reinterpret_cast<const sockaddr*>(&destination));
    std::array<std::uint8_t, 12> transaction;
    if (::getentropy(transaction.data(), transaction.size()) != 0) return plinth::last_os_error();
    const StunRequest request = stun_request(transaction);

    // Sent again after a doubling wait, as the STUN requests are: a lost datagram is not a NAT that
    // refuses to turn around.
    auto send = [&] {
        // The request goes out through the second socket, but retransmit reads mapped's socket.
        if (::sendto(sender->fd.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                     size) < 0) {
            result.error = plinth::last_os_error().text;
            result.milliseconds = elapsed_ms(start, Clock::now());
            // A failed send ends the wait with arrived false and the error set.
            return Progress::settled;
        }
        result.sends += 1;
        return Progress::waiting;
    };
    auto judge = [&](std::span<const std::uint8_t> datagram, const sockaddr_storage& source) {
        // Late copies of the server's answer arrive here too; only the very request is the hairpin.
        if (!std::equal(datagram.begin(), datagram.end(), request.begin(), request.end())) return Progress::waiting;
        result.arrived = true;
        result.from = endpoint_text(reinterpret_cast<const sockaddr*>(&source));
        result.answer = plinth::bytes_to_base16(datagram);
        result.milliseconds = elapsed_ms(start, Clock::now());
        return Progress::settled;
    };
    auto ending = retransmit({.socket = mapped->fd.get(), .first_wait = std::chrono::milliseconds(500),
                              .deadline = deadline},
                             send, judge);
    if (!ending.ok()) return std::move(ending).take_error();
    // On a timeout, arrived stays false, error stays empty and milliseconds covers the whole wait.
    if (*ending == Ending::deadline) result.milliseconds = elapsed_ms(start, Clock::now());
    return result;
}

}  // namespace host::net
