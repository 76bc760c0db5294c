// STUN servers for the tests: coturn for real answers, and a scripted responder for the answers
// coturn never gives (errors, malformed attributes, late or repeated answers).
#pragma once

#include "child.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host::net::testing {

class Coturn {
public:
    // Listens on `address` ("127.0.0.1", "127.0.0.2", "::1") in STUN-only mode.
    explicit Coturn(const std::string& address);
    // Listens on two addresses of one family with RFC 5780 on, as the project's server runs: it names
    // the other address and the port after its own in OTHER-ADDRESS, and answers CHANGE-REQUEST from them.
    Coturn(const std::string& address, const std::string& other);
    std::string endpoint() const;  // "127.0.0.1:port", "[::1]:port"
    std::uint16_t port() const { return port_; }

private:
    TempFolder folder_;
    std::string address_;
    std::uint16_t port_;
    std::optional<Child> child_;
};

// Answers each datagram it receives with what `script` makes of the request bytes and the count
// of requests seen so far (1 for the first); an empty list sends nothing. Any protocol over UDP will
// do, on the port given or one of the system's choosing.
class ScriptedStun {
public:
    using Script = std::function<std::vector<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>& request,
                                                                          int count)>;
    explicit ScriptedStun(Script script, const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~ScriptedStun();
    std::string endpoint() const;
    int requests() const { return requests_; }
    // Every datagram received, in order.
    std::vector<std::vector<std::uint8_t>> received() const;

private:
    int fd_;
    std::string address_;
    std::uint16_t port_ = 0;
    Script script_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> received_;
    std::thread thread_;
};

// Builds a STUN message: type, the request's cookie and transaction id, and raw attribute bytes;
// the length field is the attributes' size unless `declared_length` overrides it.
std::vector<std::uint8_t> stun_message(std::uint16_t type, const std::vector<std::uint8_t>& request,
                                       const std::vector<std::uint8_t>& attributes,
                                       std::optional<std::uint16_t> declared_length = std::nullopt);
std::vector<std::uint8_t> stun_attribute(std::uint16_t type, const std::vector<std::uint8_t>& value);
// An XOR-MAPPED-ADDRESS value for IPv4 `a.b.c.d:port` masked with the request's cookie.
std::vector<std::uint8_t> xor_mapped_ipv4(const std::vector<std::uint8_t>& request, std::array<std::uint8_t, 4> address,
                                          std::uint16_t port);

}  // namespace host::net::testing
