#include "natpmp.hpp"

#include "address.hpp"
#include "retransmit.hpp"
#include "stun_exchange.hpp"

#include <plinth/data.hpp>
#include <plinth/fd.hpp>

#include <arpa/inet.h>
#include <cerrno>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t natpmp_port = 5351;
constexpr std::uint8_t pcp_version = 2;
// Version 0, opcode 0: what is your external address?
constexpr std::uint8_t request[2] = {0, 0};

}  // namespace

nlohmann::ordered_json NatPmp::to_json() const {
    return {{"to", to},         {"sends", sends}, {"milliseconds", milliseconds}, {"bytes", bytes},
            {"from", from},     {"answer", answer}, {"address", address},         {"error", error}};
}

NatPmpReading natpmp_read(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 4) return {};
    std::uint8_t version = datagram[0];
    if (version == pcp_version && (datagram[1] & 0x80) != 0) {
        return {true, "", "the router answers in PCP, which names its external address only with a mapping"};
    }
    // The answer to opcode 0 is opcode 128; anything else is not an answer to this request.
    if (version != 0 || datagram[1] != 128) return {};
    unsigned result = static_cast<unsigned>(datagram[2]) << 8 | datagram[3];
    if (result != 0) {
        // RFC 6886's names; a router that has no outside address of its own answers 3.
        static const char* const names[] = {"", "unsupported version", "not authorized or refused", "network failure",
                                            "out of resources", "unsupported opcode"};
        std::string text = "the router answered result code " + std::to_string(result);
        if (result < std::size(names)) text += std::string(" (") + names[result] + ")";
        return {true, "", text};
    }
    if (datagram.size() < 12) return {true, "", "the answer is cut short"};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, datagram.data() + 8, text, sizeof text);
    return {true, text, ""};
}

plinth::Result<NatPmp> natpmp(const std::string& gateway, std::uint64_t seconds) {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(natpmp_port);
    if (::inet_pton(AF_INET, gateway.c_str(), &destination.sin_addr) != 1) {
        return plinth::fail("NAT-PMP asks an IPv4 gateway, not " + gateway);
    }
    // Connected, so that only the gateway's answers are read, as the protocol requires, and an ICMP
    // unreachable from it ends the wait.
    plinth::Fd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return plinth::last_os_error();
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&destination), sizeof destination) != 0) {
        return plinth::last_os_error();
    }

    NatPmp result;
    result.to = endpoint_text(reinterpret_cast<const sockaddr*>(&destination));
    const Clock::time_point start = Clock::now();
    auto send = [&] {
        // A refusal of an earlier send may surface here: it is the router's answer all the same.
        if (::send(socket.get(), request, sizeof request, 0) < 0) {
            result.error = plinth::last_os_error().text;
            result.milliseconds = elapsed_ms(start, Clock::now());
            return Progress::settled;
        }
        result.sends += 1;
        return Progress::waiting;
    };
    auto judge = [&](std::span<const std::uint8_t> datagram, const sockaddr_storage&) {
        NatPmpReading reading = natpmp_read(datagram);
        if (!reading.answers) return Progress::waiting;
        result.bytes = datagram.size();
        result.from = result.to;
        result.answer = plinth::bytes_to_base16(datagram);
        result.address = reading.address;
        result.error = reading.error;
        result.milliseconds = elapsed_ms(start, Clock::now());
        return Progress::settled;
    };
    // The protocol's own schedule: first again after 250 milliseconds, then each wait doubled. Nothing
    // listening on the gateway's port is the router's answer too. PCP's messages are at most 1100 bytes.
    auto ending = retransmit({.socket = socket.get(), .first_wait = std::chrono::milliseconds(250),
                              .deadline = deadline_after(start, seconds), .refusal_ends = true, .largest = 1100},
                             send, judge);
    if (!ending.ok()) return std::move(ending).take_error();
    if (*ending == Ending::refused) {
        result.error = plinth::os_error(ECONNREFUSED).text;
        result.milliseconds = elapsed_ms(start, Clock::now());
    } else if (*ending == Ending::deadline) {
        result.error = "no answer in " + std::to_string(seconds) + " seconds";
        result.milliseconds = elapsed_ms(start, Clock::now());
    }
    return result;
}

}  // namespace host::net
