// Reading one received datagram against one Binding request. The bytes come from the network, so
// every length in them is checked against what actually arrived.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace host::net {

using StunRequest = std::array<std::uint8_t, 20>;

struct StunNotOurs {};
struct StunMapped {
    std::string address;  // dotted IPv4 or compressed IPv6
    std::uint16_t port = 0;
};
struct StunFailed {
    std::string reason;
};

using StunReading = std::variant<StunNotOurs, StunMapped, StunFailed>;

StunReading stun_read(std::span<const std::uint8_t> datagram, const StunRequest& request);

// A bare Binding request: the 20-byte header with the given transaction id and no attributes.
StunRequest stun_request(const std::array<std::uint8_t, 12>& transaction);

}  // namespace host::net
