/*
 * Lists network interfaces from getifaddrs as one Interface per distinct name, in first-seen
 * order, each with its IPv4 and IPv6 addresses, and turns them into JSON. The flag words and
 * prefix lengths are derived here from the raw flag bits and netmasks. The getifaddrs list is
 * freed once the loop has copied what it needs.
 */
#include "local.hpp"

#include "address.hpp"

#include <plinth/utf8.hpp>

#include <bit>
#include <ifaddrs.h>
#include <net/if.h>

namespace host::net {

namespace {

}  // namespace

// Walks a fixed table, so words come out in table order whatever the bit order. For example, flags
// with UP, LOOPBACK and RUNNING set give up, running, loopback.
std::vector<std::string> interface_flag_words(unsigned flags) {
    static const std::pair<unsigned, const char*> words[] = {
        {IFF_UP, "up"},
        {IFF_RUNNING, "running"},
        {IFF_LOOPBACK, "loopback"},
        {IFF_POINTOPOINT, "point-to-point"},
        {IFF_BROADCAST, "broadcast"},
        {IFF_MULTICAST, "multicast"},
    };
    std::vector<std::string> present;
    for (auto [bit, word] : words) {
        if (flags & bit) present.emplace_back(word);
    }
    return present;
}

namespace {

std::uint8_t prefix_length(const sockaddr* netmask, int family) {
    if (netmask == nullptr) return 0;
    const std::uint8_t* bytes;
    std::size_t size;
    if (family == AF_INET) {
        bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr);
        size = 4;
    } else {
        bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr);
        size = 16;
    }
    unsigned ones = 0;
    for (std::size_t i = 0; i < size; ++i) ones += static_cast<unsigned>(std::popcount(bytes[i]));
    return static_cast<std::uint8_t>(ones);
}

}  // namespace

// An absent valid or preferred becomes JSON null, so every key stays present.
nlohmann::ordered_json Address::to_json() const {
    return {{"address", address},
            {"prefix", prefix},
            {"flags", flags},
            {"valid", valid ? nlohmann::ordered_json(*valid) : nlohmann::ordered_json()},
            {"preferred", preferred ? nlohmann::ordered_json(*preferred) : nlohmann::ordered_json()}};
}

nlohmann::ordered_json Interface::to_json() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Address& address : addresses) list.push_back(address.to_json());
    return {{"name", name},   {"description", description}, {"index", index},
            {"flags", flags}, {"addresses", std::move(list)}, {"gateways", gateways}};
}

plinth::Result<std::vector<Interface>> interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return plinth::last_os_error();
    std::vector<Interface> found;
    // getifaddrs gives one entry per address, so names repeat. The linear search merges them, and
    // the first entry for a name sets its index and flags.
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        std::string name = plinth::lossy_utf8(entry->ifa_name);
        auto known = std::find_if(found.begin(), found.end(), [&](const Interface& i) { return i.name == name; });
        if (known == found.end()) {
            Interface fresh;
            fresh.name = name;
            fresh.index = ::if_nametoindex(entry->ifa_name);
            fresh.flags = interface_flag_words(entry->ifa_flags);
            found.push_back(std::move(fresh));
            known = found.end() - 1;
        }
        // An entry with no address, or of another family, still creates its interface but adds no
        // address.
        if (entry->ifa_addr == nullptr) continue;
        int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        Address address;
        address.address = address_text(entry->ifa_addr);
        address.prefix = prefix_length(entry->ifa_netmask, family);
        known->addresses.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace host::net
