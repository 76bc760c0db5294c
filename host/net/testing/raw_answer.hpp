// A TLS server that answers one connection with fixed bytes, then holds the connection open for a
// while or closes it at once: answers nginx will not give, such as headers that promise a body
// which never comes. openssl s_server with the certificate of an Nginx fixture, on loopback.
#pragma once

#include "child.hpp"
#include "nginx.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace host::net::testing {

class RawAnswer {
public:
    // `hold_seconds` 0 closes the connection right after the bytes.
    RawAnswer(const Nginx& certificate_of, const std::string& bytes, int hold_seconds);
    std::string url(const std::string& path) const;

private:
    TempFolder folder_;
    std::uint16_t port_;
    std::optional<Child> child_;
};

}  // namespace host::net::testing
