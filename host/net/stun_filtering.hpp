// How a NAT filters what comes in (RFC 5780): from one socket, three Binding requests to one server,
// a plain one, one asking for the answer from the server's other address and port, and one asking
// for it from the other port only. Which answers get through tells the filtering; the page reads
// them, with the server's OTHER-ADDRESS from the plain answer to check where each came from.
#pragma once

#include "stun.hpp"

#include <plinth/result.hpp>

#include <cstdint>
#include <string>

namespace host::net {

// `servers` of the answer holds the three tests in that order, each under the server's own text.
plinth::Result<Bindings> stun_filtering(const std::string& server, std::uint8_t family, std::uint16_t port,
                                        std::uint64_t seconds);

}  // namespace host::net
