/*
 * Turns socket addresses into text and text into socket addresses through getaddrinfo. lookup
 * keeps only the IPv4 and IPv6 answers from the resolver's list. lookup_endpoint splits
 * "host:port" and passes both parts on as a datagram lookup.
 */
#include "address.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netdb.h>

namespace host::net {

std::string address_text(const sockaddr* address) {
    // Zero-filled, so an address of another family comes back as an empty string; INET6_ADDRSTRLEN
    // fits either family's text.
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

std::string endpoint_text(const sockaddr* address) {
    if (address->sa_family == AF_INET6) {
        // Brackets keep the address's colons apart from the port's, as in "[::1]:3478".
        return "[" + address_text(address) + "]:" +
               std::to_string(ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port));
    }
    return address_text(address) + ":" + std::to_string(ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
}

plinth::Result<std::vector<sockaddr_storage>> lookup(const std::string& host, const std::string& service,
                                                     int socket_type) {
    // The resolver would read the name only up to a NUL and look up something else.
    if (host.find('\0') != std::string::npos) return plinth::fail("invalid name: it contains a NUL byte");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socket_type;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        // EAI_SYSTEM means the reason is in errno rather than in the resolver's own messages.
        std::string reason = status == EAI_SYSTEM ? plinth::last_os_error().text : ::gai_strerror(status);
        return plinth::fail("failed to lookup address information: " + reason);
    }
    std::vector<sockaddr_storage> addresses;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        sockaddr_storage address{};
        // sockaddr_storage is large enough for any socket address, so copying ai_addrlen bytes
        // stays inside it.
        std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
        addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

plinth::Result<std::vector<sockaddr_storage>> lookup_endpoint(const std::string& text) {
    // The last colon splits host from port, so "[::1]:3478" gives host "[::1]" and port "3478";
    // the brackets are stripped next.
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return plinth::fail("invalid socket address: " + text + " has no port");
    std::string host = text.substr(0, colon);
    std::string port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::uint16_t number = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars into a uint16_t rejects a port above 65535 as out of range. The end check rejects
    // trailing text such as "3478x".
    if (port.empty() || error != std::errc{} || end != port.data() + port.size()) {
        return plinth::fail("invalid port value: " + text);
    }
    // The port is passed on as its number's text, so "03478" becomes "3478".
    return lookup(host, std::to_string(number), SOCK_DGRAM);
}

}  // namespace host::net
