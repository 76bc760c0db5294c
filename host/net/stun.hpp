// STUN Binding requests from one UDP socket to several servers, so the mapped addresses and ports
// the servers report can be compared: they all describe the same local socket.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace host::net {

// What happened with one server. A text never set is empty, a number never set is 0.
struct Binding {
    std::string server;        // as passed
    std::string to;            // the address the request went to, with port
    std::string address;       // the mapped address the server saw
    std::uint16_t port = 0;    // the mapped port the server saw
    std::uint64_t milliseconds = 0;  // from the start of sending until settled
    std::uint32_t sends = 0;
    std::uint64_t bytes = 0;   // length of the answer datagram
    std::string from;          // where the answer came from
    std::string answer;        // the answer datagram in base16
    std::string error;         // why there is no mapped address; empty when there is

    nlohmann::ordered_json to_json() const;
};

struct Bindings {
    std::uint16_t local = 0;
    std::vector<Binding> servers;  // in the order given

    nlohmann::ordered_json to_json() const;
};

inline void to_json(nlohmann::ordered_json& json, const Binding& binding) { json = binding.to_json(); }
inline void to_json(nlohmann::ordered_json& json, const Bindings& bindings) { json = bindings.to_json(); }

// `family` 6 asks for IPv6, anything else for IPv4; `port` 0 lets the system choose. Fails only when
// the socket itself cannot be used; each server's own failure is in its `error`.
plinth::Result<Bindings> stun(const std::vector<std::string>& servers, std::uint8_t family, std::uint16_t port,
                              std::uint64_t seconds);

}  // namespace host::net
