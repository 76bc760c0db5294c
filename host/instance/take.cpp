/*
 * Names the data folder's lock and socket files after the product. It takes a lock file's
 * exclusive flock without blocking, and reports a lock held through another open file as
 * HeldElsewhere rather than as an error.
 */
#include "take.hpp"

#include <tolvane/config.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace host::instance {

std::string lock_path(const std::string& data) {
    return (std::filesystem::path(data) / (std::string(tolvane::config::product_name) + ".lock")).string();
}

std::string socket_path(const std::string& data) {
    return (std::filesystem::path(data) / (std::string(tolvane::config::product_name) + ".sock")).string();
}

plinth::Result<Taken> take(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return plinth::last_os_error();
    // The descriptor is wrapped before locking, so every early return below closes it.
    LockFile file(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Taken{HeldElsewhere{}};
        return plinth::last_os_error();
    }
    return Taken{std::move(file)};
}

}  // namespace host::instance
