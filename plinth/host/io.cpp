/*
 * Writes until every byte is taken. After a partial write the written prefix is dropped and the
 * rest is sent again. A call cut short by a signal (EINTR) is retried with the same bytes.
 */
#include "plinth/io.hpp"

#include <cerrno>
#include <unistd.h>

namespace plinth {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace plinth
