#include "retransmit.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <vector>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// Whether a failed receive on a UDP socket only ends a wait: would-block, timeouts, and the refused or
// reset by which the system reports an ICMP unreachable.
bool ignorable_receive_error(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT || error == ECONNREFUSED ||
           error == ECONNRESET || error == EINTR;
}

// Whether `socket` has something to read (or an error to report) before `until`. A signal ends the
// wait early like a timeout, and the caller looks at the clock again.
plinth::Result<bool> readable_before(int socket, Clock::time_point until) {
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(until - Clock::now(), Clock::duration::zero()));
    timespec timeout{static_cast<time_t>(wait.count() / 1'000'000'000), static_cast<long>(wait.count() % 1'000'000'000)};
    pollfd readable{socket, POLLIN, 0};
    int ready = ::ppoll(&readable, 1, &timeout, nullptr);
    if (ready < 0) {
        if (errno == EINTR) return false;
        return plinth::last_os_error();
    }
    return ready > 0;
}

}  // namespace

plinth::Result<Ending> retransmit(const Retransmission& how, const SendRequest& send, const JudgeAnswer& judge) {
    Clock::time_point next_send = Clock::now();
    std::chrono::milliseconds wait = how.first_wait;
    std::vector<std::uint8_t> buffer(how.largest);
    for (;;) {
        Clock::time_point now = Clock::now();
        if (now >= how.deadline) return Ending::deadline;
        if (next_send <= now) {
            if (send() == Progress::settled) return Ending::settled;
            next_send = now + wait;
            wait *= 2;
        }
        auto ready = readable_before(how.socket, std::min(how.deadline, next_send));
        if (!ready.ok()) return std::move(ready).take_error();
        if (!*ready) continue;

        sockaddr_storage from{};
        socklen_t from_size = sizeof from;
        ssize_t received = ::recvfrom(how.socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &from_size);
        if (received < 0) {
            if (errno == ECONNREFUSED && how.refusal_ends) return Ending::refused;
            if (ignorable_receive_error(errno)) continue;
            return plinth::last_os_error();
        }
        std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(received));
        if (judge(datagram, from) == Progress::settled) return Ending::settled;
    }
}

}  // namespace host::net
