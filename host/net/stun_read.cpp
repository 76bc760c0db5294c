/*
 * Builds bare Binding requests and reads one datagram against one request. The result is
 * StunNotOurs, StunMapped, or StunFailed with a reason. stun_read first requires a full header
 * with the request's cookie and transaction. It then walks the attributes up to the smaller of the
 * declared and the received length. It stops at the first usable ERROR-CODE or XOR-MAPPED-ADDRESS,
 * and read_xor_mapped undoes the XOR mask.
 */
#include "stun_read.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace host::net {

namespace {

constexpr std::uint16_t binding_success = 0x0101;
constexpr std::uint16_t binding_error = 0x0111;
constexpr std::uint16_t error_code = 0x0009;
constexpr std::uint16_t xor_mapped_address = 0x0020;
constexpr std::size_t header_size = 20;

std::uint16_t big_endian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The mapped address, unmasked with the cookie (IPv4) or the cookie and transaction id (IPv6).
StunReading read_xor_mapped(const std::uint8_t* value, std::size_t length, const StunRequest& request) {
    // The caller passes only values longer than 7 bytes, so bytes 1 to 7 are there. Byte 1 is the
    // family.
    std::uint8_t family = value[1];
    std::size_t address_size;
    if (family == 1) {
        address_size = 4;
    } else if (family == 2) {
        address_size = 16;
    } else {
        return StunFailed{"the mapped address has family " + std::to_string(family) + ", which isn't IPv4 or IPv6"};
    }
    // IPv6 needs 20 bytes. A 12-byte value fails here.
    if (length < 4 + address_size) return StunFailed{"the mapped address is cut short"};
    // 0x2112 is the cookie's first two bytes, request[4] and request[5].
    std::uint16_t port = big_endian16(value + 2) ^ 0x2112;
    std::uint8_t address[16];
    // Bytes 4 to 7 of the request are the cookie, and 8 to 19 are the transaction. IPv4 is masked
    // by the cookie only, IPv6 by both.
    for (std::size_t i = 0; i < address_size; ++i) address[i] = value[4 + i] ^ request[4 + i];
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family == 1 ? AF_INET : AF_INET6, address, text, sizeof text);
    return StunMapped{text, port};
}

}  // namespace

StunRequest stun_request(const std::array<std::uint8_t, 12>& transaction) {
    // Type 0x0001 and length 0, then the cookie.
    StunRequest request{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
    std::copy(transaction.begin(), transaction.end(), request.begin() + 8);
    return request;
}

StunReading stun_read(std::span<const std::uint8_t> datagram, const StunRequest& request) {
    const std::size_t received = datagram.size();
    if (received < header_size) return StunNotOurs{};
    // Only bytes 4 to 19 are compared, so the type and length can differ. An answer to a
    // CHANGE-REQUEST wire still matches its bare request.
    if (!std::equal(request.begin() + 4, request.end(), datagram.begin() + 4)) return StunNotOurs{};

    const std::uint8_t* bytes = datagram.data();
    std::uint16_t type = big_endian16(bytes);
    std::size_t declared_end = big_endian16(bytes + 2) + header_size;
    // A declared length of 400 in a 32-byte datagram is cut to 32.
    std::size_t limit = std::min(declared_end, received);

    for (std::size_t at = header_size; at + 4 <= limit;) {
        std::uint16_t attribute = big_endian16(bytes + at);
        std::size_t length = big_endian16(bytes + at + 2);
        const std::uint8_t* value = bytes + at + 4;
        // This checks against received, not limit, so it fails even for a type that is not an
        // answer.
        if (at + 4 + length > received) return StunFailed{"the answer's attributes run past its end"};
        if (type == binding_error && attribute == error_code && length >= 4) {
            // The class is the low 3 bits of byte 2. Bytes 0xFC|4 and 20 give 4*100+20 = 420.
            int code = (value[2] & 0x7) * 100 + value[3];
            return StunFailed{"the server answered error " + std::to_string(code)};
        }
        // A value of 7 bytes or fewer is skipped, and a later XOR-MAPPED-ADDRESS can still match.
        if (type == binding_success && attribute == xor_mapped_address && length > 7) {
            return read_xor_mapped(value, length, request);
        }
        // Values pad to 4 bytes: a length of 1 or 3 advances 4+4 = 8.
        at += 4 + ((length + 3) & ~std::size_t{3});
    }

    if (type == binding_error) return StunFailed{"the server answered an error"};
    if (type == binding_success) return StunFailed{"the answer has no mapped address"};
    return StunNotOurs{};
}

}  // namespace host::net
