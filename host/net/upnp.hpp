// The router's own word on its external address, by UPnP IGD: an SSDP search on the local network,
// the answering gateway's description, and GetExternalIPAddress on its WAN connection. Nothing else is
// asked, and never a port mapping, so the router is left as it was. Every answer is kept as it came.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace host::net {

// One answer to the search.
struct UpnpDevice {
    std::string location;  // where its description is
    std::string st;        // the search target it answered for
    std::string usn;       // its unique service name

    nlohmann::ordered_json to_json() const;
};

struct Upnp {
    std::vector<UpnpDevice> devices;  // in the order they answered
    std::string location;             // the description that was read
    std::string description;          // that description, as it came
    std::string service;              // the WAN connection's service type
    std::string control;              // its control address
    std::string answer;               // the answer to GetExternalIPAddress, as it came
    std::string address;              // the external address it names
    std::uint64_t milliseconds = 0;   // from the start until the answer, or the failure
    std::string error;                // why there is no address; empty when there is

    nlohmann::ordered_json to_json() const;
};

inline void to_json(nlohmann::ordered_json& json, const Upnp& upnp) { json = upnp.to_json(); }

// Searches for `seconds` at most (and at least one, SSDP's smallest wait), then asks the first gateway
// that has a WAN connection. A gateway that does not answer is an `error`, never a failure.
plinth::Result<Upnp> upnp(std::uint64_t seconds);

}  // namespace host::net
