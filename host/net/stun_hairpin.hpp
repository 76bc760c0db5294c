// Whether a NAT hairpins: a socket learns its public mapping from a STUN server, and a second socket
// of this machine sends a Binding request to that mapping. If the NAT turns it around, the request
// arrives at the first socket, as a peer's would whose only address for this machine is the public one.
#pragma once

#include "stun.hpp"

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace host::net {

struct Hairpin {
    std::uint16_t local = 0;          // the port of the socket the server mapped
    Binding binding;                  // the server's answer to it
    std::string to;                   // the mapped address and port the second socket sent to
    std::uint32_t sends = 0;          // how often it sent there
    std::uint64_t milliseconds = 0;   // from the start until the request came back, or the time was up
    bool arrived = false;             // whether the request came back to the mapped socket
    std::string from;                 // where it came from, as the mapped socket saw it
    std::string answer;               // the datagram that came back, in base16
    std::string error;                // why the second socket could not send; empty when it could

    nlohmann::ordered_json to_json() const;
};

inline void to_json(nlohmann::ordered_json& json, const Hairpin& hairpin) { json = hairpin.to_json(); }

// Without a mapping from the server nothing is sent to it: `binding` says why.
plinth::Result<Hairpin> stun_hairpin(const std::string& server, std::uint8_t family, std::uint16_t port,
                                     std::uint64_t seconds);

}  // namespace host::net
