// libFuzzer target for stun_read: every byte of a STUN answer comes from the network.
#include "stun_read.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the received bytes on the heap, so a read past them is caught.
    std::vector<std::uint8_t> datagram(data, data + size);

    // Against a request the datagram answers (its own transaction id), which reaches the
    // attribute walk, and against a fixed one, which mostly does not.
    std::array<std::uint8_t, 12> transaction{};
    if (size >= 20) std::copy(data + 8, data + 20, transaction.begin());
    net::StunRequest matching = net::stun_request(transaction);
    if (size >= 8) std::copy(data + 4, data + 8, matching.begin() + 4);
    (void)net::stun_read(datagram, matching);
    (void)net::stun_read(datagram, net::stun_request({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    return 0;
}
