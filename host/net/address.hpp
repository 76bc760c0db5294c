// Socket addresses as the page reads them, and the system resolver with its error wording.
#pragma once

#include <plinth/result.hpp>

#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace host::net {

// Standard text without port or zone: dotted IPv4, compressed IPv6 ("fe80::1", never "fe80::1%eth0").
std::string address_text(const sockaddr* address);
// Address and port, IPv6 in square brackets: "192.0.2.1:3478", "[2001:db8::9]:3478".
std::string endpoint_text(const sockaddr* address);

// Every address the resolver answers for `host`, in its order. Fails with
// "failed to lookup address information: " and the resolver's reason.
plinth::Result<std::vector<sockaddr_storage>> lookup(const std::string& host, const std::string& service,
                                                     int socket_type);

// Resolves "host:port" (an IPv6 address in brackets, "[::1]:3478").
plinth::Result<std::vector<sockaddr_storage>> lookup_endpoint(const std::string& text);

}  // namespace host::net
