#include "arguments.hpp"

#include <arpa/inet.h>
#include <cstring>

namespace host::run {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // inet_pton takes only the strict forms: four decimal parts without leading zeros, or IPv6 without a
    // zone; a NUL inside the text would cut it short, so it is refused first.
    std::string copy(text);
    if (copy.find('\0') != std::string::npos) return std::nullopt;
    IpAddress address;
    address.text = copy;
    if (::inet_pton(AF_INET, copy.c_str(), address.bytes.data()) == 1) return address;
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) {
        address.v6 = true;
        return address;
    }
    return std::nullopt;
}

}  // namespace host::run
