// Looking at entries without changing them: status, listings, free space and the user's rights.
#include "disk.hpp"
#include "text.hpp"

#include <plinth/utf8.hpp>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host::disk {

namespace {

// Converts a statx time to whole milliseconds since 1970, dropping the sub-millisecond part. For
// example, tv_sec 2 with tv_nsec 1'999'999 gives 2000 + 1 = 2001. A time before 1970 becomes 0.
std::uint64_t milliseconds(const struct statx_timestamp& time) {
    if (time.tv_sec < 0) return 0;  // before 1970
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

// S_IFMT keeps only the type bits and drops the permission bits, so a comparison with S_IFREG,
// S_IFDIR or S_IFLNK matches at most one type.
std::uint32_t file_type(std::uint32_t mode) { return mode & S_IFMT; }

}  // namespace

// AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a file reports is_symlink and not
// is_file. A failing statx comes back as the OS error.
plinth::Result<FileStat> stat(const std::string& path) {
    if (auto checked = check_no_nul(path); !checked) return std::move(checked).take_error();
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        return plinth::last_os_error();
    }
    FileStat stat;
    stat.is_file = file_type(status.stx_mode) == S_IFREG;
    stat.is_dir = file_type(status.stx_mode) == S_IFDIR;
    stat.is_symlink = file_type(status.stx_mode) == S_IFLNK;
    stat.size = status.stx_size;
    // A time the filesystem did not fill in (its bit missing from stx_mask) reads as 0 rather than
    // an unset field. The ctime field carries the birth time.
    stat.atime = (status.stx_mask & STATX_ATIME) ? milliseconds(status.stx_atime) : 0;
    stat.mtime = (status.stx_mask & STATX_MTIME) ? milliseconds(status.stx_mtime) : 0;
    stat.ctime = (status.stx_mask & STATX_BTIME) ? milliseconds(status.stx_btime) : 0;
    // makedev packs the separate major and minor numbers back into one device number.
    stat.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    return stat;
}

// Lists the folder without "." and "..", in the order the OS returns the entries, and describes
// each entry without following links.
plinth::Result<std::vector<DirEntry>> readdir(const std::string& path) {
    if (auto checked = check_no_nul(path); !checked) return std::move(checked).take_error();
    // closedir is the deleter, so the folder is closed on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) return plinth::last_os_error();
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(folder.get());
        if (entry == nullptr) break;  // the end, or a failing read: both end the listing quietly
        // The name is decoded lossily, so an entry whose name is not valid UTF-8 is still listed.
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        // An entry removed between the listing and this look is simply no longer there.
        if (::fstatat(::dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // For a link, st_size is the length of the path it holds, not the size of its target.
        entries.push_back(DirEntry{
            .name = plinth::lossy_utf8(name),
            .is_file = S_ISREG(status.st_mode),
            .is_dir = S_ISDIR(status.st_mode),
            .is_symlink = S_ISLNK(status.st_mode),
            .size = static_cast<std::uint64_t>(status.st_size),
        });
    }
    return entries;
}

// Bytes available to an unprivileged user: free blocks f_bavail times the fragment size f_frsize.
// For example, 1000 blocks × 4096 gives 4,096,000. Both are widened to 64 bits before the
// multiplication.
plinth::Result<std::uint64_t> space(const std::string& path) {
    if (auto checked = check_no_nul_at(path); !checked) return std::move(checked).take_error();
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) return plinth::last_os_error();
    return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

// A missing path is an error rather than three false answers. After that check, each right is
// tested on its own.
plinth::Result<Access> access(const std::string& path) {
    if (auto checked = check_no_nul_at(path); !checked) return std::move(checked).take_error();
    // access() tests with the real user, which is who runs the program.
    if (::access(path.c_str(), F_OK) != 0) return plinth::last_os_error();
    return Access{
        .read = ::access(path.c_str(), R_OK) == 0,
        .write = ::access(path.c_str(), W_OK) == 0,
        .execute = ::access(path.c_str(), X_OK) == 0,
    };
}

}  // namespace host::disk
