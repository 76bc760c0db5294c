/*
 * Answers local network questions with plain socket calls: whether text is an IP address, which
 * source address routing picks toward an address, and the addresses a name resolves to, as text.
 */
#include "local.hpp"

#include "address.hpp"

#include <arpa/inet.h>
#include <unistd.h>

namespace host::net {

bool is_ip_address(const std::string& text) {
    // One in6_addr serves both parses, since it is large enough for an IPv4 address as well.
    in6_addr scratch;
    return ::inet_pton(AF_INET, text.c_str(), &scratch) == 1 || ::inet_pton(AF_INET6, text.c_str(), &scratch) == 1;
}

plinth::Result<std::string> local(const std::string& toward) {
    sockaddr_storage destination{};
    socklen_t size;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&destination);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&destination);
    // Port 9 (discard): connecting a UDP socket only picks its route, so nothing reaches it.
    if (::inet_pton(AF_INET, toward.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(9);
        size = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, toward.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(9);
        size = sizeof(sockaddr_in6);
    } else {
        return plinth::fail("invalid IP address syntax");
    }
    int fd = ::socket(destination.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return plinth::last_os_error();
    // An unbound socket is bound to the unspecified address and a free port by connect().
    plinth::Result<std::string> answer = plinth::fail("");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&destination), size) != 0) {
        answer = plinth::last_os_error();
    } else {
        sockaddr_storage source{};
        socklen_t source_size = sizeof source;
        // getsockname now gives the source address the kernel chose for the route.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &source_size) != 0) {
            answer = plinth::last_os_error();
        } else {
            answer = address_text(reinterpret_cast<sockaddr*>(&source));
        }
    }
    ::close(fd);
    return answer;
}

plinth::Result<std::vector<std::string>> resolve(const std::string& name) {
    // lookup is called with the service "0" and SOCK_STREAM. Only the addresses are kept, as text,
    // in the order lookup returned them.
    auto found = lookup(name, "0", SOCK_STREAM);
    if (!found.ok()) return std::move(found).take_error();
    std::vector<std::string> texts;
    for (const sockaddr_storage& address : *found) texts.push_back(address_text(reinterpret_cast<const sockaddr*>(&address)));
    return texts;
}

}  // namespace host::net
