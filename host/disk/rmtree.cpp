// Deleting a folder tree. Every step works relative to an open folder and never follows a link, so
// a link inside the tree (or one swapped in meanwhile) cannot lead the deletion outside it.
#include "disk.hpp"
#include "text.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host::disk {

namespace {

// Empties the open folder `folder_fd` (which this function takes over); answers errno or 0.
int empty_folder(int folder_fd) {
    DIR* folder = ::fdopendir(folder_fd);
    if (folder == nullptr) {
        int error = errno;
        ::close(folder_fd);
        return error;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) {
                int error = errno;
                ::closedir(folder);
                return error;
            }
            break;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    int fd = ::dirfd(folder);
    int error = 0;
    for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            error = errno;
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                error = errno;
                break;
            }
            if ((error = empty_folder(child)) != 0) break;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                error = errno;
                break;
            }
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            error = errno;
            break;
        }
    }
    ::closedir(folder);
    return error;
}

}  // namespace

plinth::Result<void> rmtree(const std::string& given) {
    if (auto checked = check_no_nul(given); !checked) return std::move(checked).take_error();
    // "link/" names the folder behind the link, so whether the path is a link is decided, and the
    // work done, on the path without its trailing slashes: a link is only ever unlinked.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return plinth::last_os_error();
    if (S_ISLNK(status.st_mode)) {
        if (::unlink(path.c_str()) != 0) return plinth::last_os_error();
        return {};
    }
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return plinth::last_os_error();
    if (int error = empty_folder(folder)) return plinth::os_error(error);
    if (::rmdir(path.c_str()) != 0) return plinth::last_os_error();
    return {};
}

}  // namespace host::disk
