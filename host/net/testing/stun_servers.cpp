/*
 * Runs STUN servers for the tests on loopback UDP. Coturn starts turnserver as a Child on a port
 * from free_port and sends it a fixed 20-byte request until it answers; the two-address form also
 * checks the alternate port on the other address. ScriptedStun binds its own socket and runs a
 * thread that records each datagram under a mutex, counts it and sends back whatever the script
 * returns, until the destructor stops and joins it. stun_message, stun_attribute and
 * xor_mapped_ipv4 build the bytes that such scripts answer with.
 */
#include "stun_servers.hpp"

#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace host::net::testing {

namespace {

// The family is picked by a colon in the text, as in endpoint_of; `size` receives the length of
// the address structure that was filled in.
sockaddr_storage loopback(const std::string& address, std::uint16_t port, socklen_t& size) {
    sockaddr_storage storage{};
    if (address.find(':') != std::string::npos) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        size = sizeof *a;
    }
    return storage;
}

std::string endpoint_of(const std::string& address, std::uint16_t port) {
    // IPv6 addresses are bracketed so the port stays separable: "::1" and 3478 give "[::1]:3478".
    if (address.find(':') != std::string::npos) return "[" + address + "]:" + std::to_string(port);
    return address + ":" + std::to_string(port);
}

// True once the server at address:port answers a Binding request.
bool answers(const std::string& address, std::uint16_t port) {
    socklen_t size;
    sockaddr_storage to = loopback(address, port, size);
    int fd = ::socket(to.ss_family, SOCK_DGRAM, 0);
    const std::uint8_t request[20] = {0, 1, 0, 0, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), size);
    pollfd readable{fd, POLLIN, 0};
    // Each try waits at most 100 ms; the zero-length recv takes the datagram without reading it,
    // and an error on the socket makes it fail, which counts as no answer.
    bool answered = ::poll(&readable, 1, 100) == 1 && ::recv(fd, nullptr, 0, MSG_DONTWAIT) >= 0;
    ::close(fd);
    return answered;
}

}  // namespace

Coturn::Coturn(const std::string& address) : address_(address), port_(free_port(address, true)) {
    child_.emplace(std::vector<std::string>{"turnserver", "-n", "--stun-only", "--no-auth", "--no-tls", "--no-dtls",
                                            "--no-cli", "--no-rfc5780", "--listening-ip", address, "--listening-port",
                                            std::to_string(port_), "--log-file", folder_ / "turn.log", "--pidfile",
                                            folder_ / "turn.pid", "--simple-log"},
                   folder_ / "output.txt");
    // Up to 100 tries of at most 100 ms each, stopped early if turnserver has exited.
    for (int i = 0; i < 100; ++i) {
        if (answers(address_, port_)) return;
        if (!child_->running()) break;
    }
    throw std::runtime_error("turnserver did not answer: " + read_text(folder_ / "output.txt"));
}

Coturn::Coturn(const std::string& address, const std::string& other) : address_(address) {
    // The answers from the other port need it free too, on both addresses.
    do {
        // free_port already found port_ free on `address`; the loop retries until port_ + 1 is
        // free there too and both ports are free on `other`. 65535 is refused because port_ + 1
        // would wrap to 0 in a 16-bit value.
        port_ = free_port(address, true);
    } while (port_ == 65535 || udp_port_taken(address, port_ + 1) || udp_port_taken(other, port_) ||
             udp_port_taken(other, port_ + 1));
    child_.emplace(std::vector<std::string>{"turnserver", "-n", "--stun-only", "--no-auth", "--no-tls", "--no-dtls",
                                            "--no-cli", "--listening-ip", address, "--listening-ip", other,
                                            "--listening-port", std::to_string(port_), "--alt-listening-port",
                                            std::to_string(port_ + 1), "--log-file", folder_ / "turn.log",
                                            "--pidfile", folder_ / "turn.pid", "--simple-log"},
                   folder_ / "output.txt");
    for (int i = 0; i < 100; ++i) {
        // Both the main port on `address` and the alternate port on `other` must answer before the
        // server counts as up.
        if (answers(address_, port_) && answers(other, port_ + 1)) return;
        if (!child_->running()) break;
    }
    throw std::runtime_error("turnserver did not answer: " + read_text(folder_ / "output.txt"));
}

std::string Coturn::endpoint() const { return endpoint_of(address_, port_); }

ScriptedStun::ScriptedStun(Script script, const std::string& address, std::uint16_t port)
    : address_(address), script_(std::move(script)) {
    socklen_t size;
    sockaddr_storage bound = loopback(address, port, size);
    // SOCK_CLOEXEC keeps this socket out of programs that Child starts later with exec.
    fd_ = ::socket(bound.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&bound), size) != 0) throw std::runtime_error("bind failed");
    size = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    // The thread starts only after fd_ and port_ are set, so it never sees them unset.
    thread_ = std::thread([this] {
        std::uint8_t buffer[2048];
        while (!stop_) {
            pollfd readable{fd_, POLLIN, 0};
            // The 20 ms poll timeout bounds how long the destructor waits for the loop to notice
            // stop_.
            if (::poll(&readable, 1, 20) != 1) continue;
            sockaddr_storage from{};
            socklen_t from_size = sizeof from;
            // A datagram longer than the 2048-byte buffer is cut to its first 2048 bytes.
            ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
            if (got < 0) continue;
            {
                std::lock_guard lock(mutex_);
                received_.emplace_back(buffer, buffer + got);
            }
            // The count is taken after the datagram is recorded, so the script sees 1 for the
            // first datagram.
            int count = ++requests_;
            // Each answer goes back to the sender's address, in the order the script lists them.
            for (const auto& answer : script_(std::vector<std::uint8_t>(buffer, buffer + got), count)) {
                ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
            }
        }
    });
}

ScriptedStun::~ScriptedStun() {
    // The thread is joined before the socket is closed, so it never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::vector<std::uint8_t>> ScriptedStun::received() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, since the thread may be appending at the same time.
    return received_;
}

std::string ScriptedStun::endpoint() const { return endpoint_of(address_, port_); }

std::vector<std::uint8_t> stun_message(std::uint16_t type, const std::vector<std::uint8_t>& request,
                                       const std::vector<std::uint8_t>& attributes,
                                       std::optional<std::uint16_t> declared_length) {
    // `declared_length` lets a test send a length that disagrees with the attributes actually
    // sent.
    std::uint16_t length = declared_length.value_or(static_cast<std::uint16_t>(attributes.size()));
    std::vector<std::uint8_t> message{static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                      static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    // Bytes 4 to 19 of the request are copied, so `request` must hold at least 20 bytes; 12 bytes
    // of attributes with no override give a length field of 12 and a 32-byte message.
    message.insert(message.end(), request.begin() + 4, request.begin() + 20);
    message.insert(message.end(), attributes.begin(), attributes.end());
    return message;
}

std::vector<std::uint8_t> stun_attribute(std::uint16_t type, const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> attribute{static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                        static_cast<std::uint8_t>(value.size() >> 8),
                                        static_cast<std::uint8_t>(value.size())};
    attribute.insert(attribute.end(), value.begin(), value.end());
    while (attribute.size() % 4) attribute.push_back(0);
    return attribute;
}

std::vector<std::uint8_t> xor_mapped_ipv4(const std::vector<std::uint8_t>& request, std::array<std::uint8_t, 4> address,
                                          std::uint16_t port) {
    // Only the address is masked with the request's own bytes 4 to 7, so `request` must hold at
    // least 8 bytes; the port is masked with a fixed constant.
    std::uint16_t masked = port ^ 0x2112;
    std::vector<std::uint8_t> value{0, 1, static_cast<std::uint8_t>(masked >> 8), static_cast<std::uint8_t>(masked)};
    for (int i = 0; i < 4; ++i) value.push_back(address[i] ^ request[4 + i]);
    return value;
}

}  // namespace host::net::testing
