#include "stun_filtering.hpp"

#include "stun_exchange.hpp"

namespace host::net {

plinth::Result<Bindings> stun_filtering(const std::string& server, std::uint8_t family, std::uint16_t port,
                                        std::uint64_t seconds) {
    auto socket = bind_udp(family, port);
    if (!socket.ok()) return std::move(socket).take_error();
    // All three go to the same address and port, so sending them together opens nothing in the NAT
    // that sending them one after another would not, and the call lasts no longer than one unanswered.
    std::vector<StunOutgoing> tests{{server, 0}, {server, change_address | change_port}, {server, change_port}};
    auto bindings = stun_exchange(socket->fd.get(), tests, family, seconds);
    if (!bindings.ok()) return std::move(bindings).take_error();
    return Bindings{socket->local, std::move(*bindings)};
}

}  // namespace host::net
