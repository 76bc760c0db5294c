// Reading, replacing, creating and copying files.
#include "disk.hpp"
#include "leftovers.hpp"
#include "text.hpp"

#include <plinth/fd.hpp>
#include <plinth/io.hpp>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <chrono>
#include <mutex>
#include <map>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::disk {

namespace {

// Numbers the temporary files of disk_write so that concurrent writes never share one.
std::atomic<std::uint64_t> WRITES{0};

// Leftovers are swept only once they are `leftover_age` old, so a target's folder is listed at most
// once in that time: a file written often (the settings) is not listed on every write.
bool sweep_due(const std::string& target) {
    static std::mutex mutex;
    static std::map<std::string, std::chrono::steady_clock::time_point> swept;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    auto [place, first] = swept.try_emplace(target, now);
    if (!first && now - place->second < leftover_age) return false;
    place->second = now;
    return true;
}

// Writes `data` into a fresh temporary file; answers errno or 0.
int fill_temporary(const std::string& temporary, const std::vector<std::uint8_t>& data) {
    plinth::Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) return errno;
    if (!plinth::write_all(fd.get(), data)) return errno;
    // The rename below must never put a file whose data is still only in memory in place of the
    // old one: after a power cut that would leave an empty settings file instead of either version.
    if (::fsync(fd.get()) != 0) return errno;
    return fd.close_checked();
}

// Copies the data when the file system cannot share extents; answers errno or 0.
int copy_data(int from, int to) {
    for (;;) {
        ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0) return 0;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        return errno;
    }
    // copy_file_range refused these two files: copy through a buffer from where it stopped.
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (!plinth::write_all(to, std::span(buffer.data(), static_cast<std::size_t>(got)))) return errno;
    }
}

}  // namespace

plinth::Result<std::vector<std::uint8_t>> read(const std::string& path) {
    if (auto checked = check_no_nul(path); !checked) return std::move(checked).take_error();
    plinth::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return plinth::last_os_error();
    std::vector<std::uint8_t> bytes;
    struct stat status {};
    if (::fstat(fd.get(), &status) == 0 && status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return plinth::last_os_error();
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

plinth::Result<void> write(const std::string& path, const std::vector<std::uint8_t>& data) {
    if (auto checked = check_no_nul(path); !checked) return std::move(checked).take_error();
    // Writing through a link replaces the file it points to and keeps the link.
    std::string target = path;
    if (char* canonical = ::realpath(path.c_str(), nullptr)) {
        target = canonical;
        std::free(canonical);
    }
    // Before writing, so that what killed writes left cannot add up, nor fill a disk this write then
    // fails on.
    if (sweep_due(target)) remove_leftovers(target);
    std::string temporary = temporary_name(target, ::getpid(), WRITES.fetch_add(1));
    if (int error = fill_temporary(temporary, data)) {
        ::unlink(temporary.c_str());
        return plinth::os_error(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return plinth::os_error(error);
    }
    return {};
}

plinth::Result<void> mkdir(const std::string& path) {
    if (auto checked = check_no_nul(path); !checked) return std::move(checked).take_error();
    if (::mkdir(path.c_str(), 0777) != 0) return plinth::last_os_error();
    return {};
}

// Linux has no hidden flag; the page only passes the ".tolvane" folder, whose dot already hides it.
plinth::Result<void> hide(const std::string&) { return {}; }

plinth::Result<void> copy(const std::string& source, const std::string& destination) {
    if (auto checked = check_no_nul(source); !checked) return std::move(checked).take_error();
    if (auto checked = check_no_nul(destination); !checked) return std::move(checked).take_error();
    plinth::Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from.valid()) return plinth::last_os_error();
    struct stat source_status {};
    if (::fstat(from.get(), &source_status) != 0) return plinth::last_os_error();
    if (S_ISDIR(source_status.st_mode)) return plinth::os_error(EISDIR);
    mode_t permissions = source_status.st_mode & 07777;
    // Not truncated on open: when both names lead to one file, truncating would destroy the source.
    plinth::Fd to(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, permissions));
    if (!to.valid()) return plinth::last_os_error();
    struct stat destination_status {};
    if (::fstat(to.get(), &destination_status) != 0) return plinth::last_os_error();
    if (destination_status.st_dev == source_status.st_dev && destination_status.st_ino == source_status.st_ino) {
        return {};  // the file already is its own copy
    }
    if (::ftruncate(to.get(), 0) != 0) return plinth::last_os_error();
    if (::ioctl(to.get(), FICLONE, from.get()) != 0) {
        if (int error = copy_data(from.get(), to.get())) return plinth::os_error(error);
    }
    // An existing destination keeps its old mode through open(); the copy carries the source's.
    if (::fchmod(to.get(), permissions) != 0) return plinth::last_os_error();
    if (int error = to.close_checked()) return plinth::os_error(error);
    return {};
}

}  // namespace host::disk
