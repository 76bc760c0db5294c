// The raw facts the connection page interprets: the source address the routing would choose, a
// name's addresses, and the interfaces with their addresses.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::net {

struct Address {
    std::string address;  // without port or zone
    std::uint8_t prefix = 0;  // one bits in the netmask
    std::vector<std::string> flags;
    std::optional<std::uint32_t> valid;
    std::optional<std::uint32_t> preferred;

    nlohmann::ordered_json to_json() const;
};

struct Interface {
    std::string name;
    std::string description;
    std::uint32_t index = 0;
    std::vector<std::string> flags;  // "up", "running", "loopback", "point-to-point", "broadcast", "multicast"
    std::vector<Address> addresses;
    std::vector<std::string> gateways;

    nlohmann::ordered_json to_json() const;
};

inline void to_json(nlohmann::ordered_json& json, const Address& address) { json = address.to_json(); }
inline void to_json(nlohmann::ordered_json& json, const Interface& interface) { json = interface.to_json(); }

// The local address the system would send from toward `toward` (an IPv4 or IPv6 address); nothing is sent.
plinth::Result<std::string> local(const std::string& toward);
// Every address the resolver answers for `name`, in its order, duplicates kept.
plinth::Result<std::vector<std::string>> resolve(const std::string& name);
plinth::Result<std::vector<Interface>> interfaces();

// The state words for an interface's flags, in their fixed order; other bits give no word.
std::vector<std::string> interface_flag_words(unsigned flags);

// Whether `text` is an IPv4 or IPv6 address, which is all `local` accepts.
bool is_ip_address(const std::string& text);

}  // namespace host::net
