/*
 * Binds one UDP socket of the requested family and port, and sends a request to every server from
 * that socket through stun_exchange, which handles the requests and answers. Because the socket is
 * shared, the mapped addresses in the results all describe the same local port. The result also
 * carries that local port, and keeps the servers in the order given.
 */
#include "stun.hpp"

#include "stun_exchange.hpp"

namespace host::net {

// ordered_json keeps insertion order, so the JSON keys come out in exactly this order.
nlohmann::ordered_json Binding::to_json() const {
    return {{"server", server}, {"to", to},     {"address", address}, {"port", port},     {"milliseconds", milliseconds},
            {"sends", sends},   {"bytes", bytes}, {"from", from},     {"answer", answer}, {"error", error}};
}

nlohmann::ordered_json Bindings::to_json() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Binding& binding : servers) list.push_back(binding.to_json());
    return {{"local", local}, {"servers", std::move(list)}};
}

plinth::Result<Bindings> stun(const std::vector<std::string>& servers, std::uint8_t family, std::uint16_t port,
                              std::uint64_t seconds) {
    auto socket = bind_udp(family, port);
    // Only a failure to bind ends the call; a failure of a single server stays in that server's
    // Binding.
    if (!socket.ok()) return std::move(socket).take_error();
    std::vector<StunOutgoing> outgoing;
    for (const std::string& server : servers) outgoing.push_back({server});
    auto bindings = stun_exchange(socket->fd.get(), outgoing, family, seconds);
    if (!bindings.ok()) return std::move(bindings).take_error();
    return Bindings{socket->local, std::move(*bindings)};
}

}  // namespace host::net
