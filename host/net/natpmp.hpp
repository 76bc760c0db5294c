// The router's own word on its external IPv4 address, by NAT-PMP (RFC 6886): the external address
// request only, sent to the gateway's port 5351. It never asks for a mapping, so the router is left
// as it was. A router that speaks only PCP (RFC 6887) answers in PCP's form, which has no request
// for the address alone.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace host::net {

struct NatPmp {
    std::string to;                  // the gateway and port
    std::uint32_t sends = 0;
    std::uint64_t milliseconds = 0;  // from the start until the answer, or the end
    std::uint64_t bytes = 0;         // the answer's length
    std::string from;
    std::string answer;              // the answer datagram in base16
    std::string address;             // the external address the router named
    std::string error;               // why there is no address; empty when there is

    nlohmann::ordered_json to_json() const;
};

inline void to_json(nlohmann::ordered_json& json, const NatPmp& natpmp) { json = natpmp.to_json(); }

// What one datagram from the gateway says: nothing (not an answer to the request), the address, or
// why there is none.
struct NatPmpReading {
    bool answers = false;
    std::string address;
    std::string error;
};
NatPmpReading natpmp_read(std::span<const std::uint8_t> datagram);

// `gateway` is an IPv4 address. Fails only when no socket toward it can be made.
plinth::Result<NatPmp> natpmp(const std::string& gateway, std::uint64_t seconds);

}  // namespace host::net
