#include "session_file.hpp"

#include <plinth/io.hpp>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string_view>
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closing can report a write that failed late (on network file systems), so it is checked.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

plinth::Result<void> write_whole(const fs::path& file, std::span<const char> bytes) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // One writer per folder at a time (the folder lock), so a fixed temporary name cannot clash;
    // a leftover from a crash is simply replaced.
    const fs::path temporary = fs::path(file).concat(".new");
    Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) return plinth::last_os_error();
    if (!plinth::write_all(out.get(), std::string_view(bytes.data(), bytes.size())) ||
        ::fsync(out.get()) != 0 || !out.close()) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return plinth::os_error(failure);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int failure = errno;
        ::unlink(temporary.c_str());
        return plinth::os_error(failure);
    }
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) return plinth::last_os_error();
    return {};
}

plinth::Result<std::vector<char>> read_whole(const fs::path& file) {
    Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return plinth::last_os_error();
    std::vector<char> bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return plinth::last_os_error();
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

plinth::Result<fs::path> set_aside(const fs::path& file) {
    for (int n = 1; n < 1000; ++n) {
        fs::path target = fs::path(file).concat(n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
        // RENAME_NOREPLACE: a file set aside earlier is never overwritten by a later one.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST) return plinth::last_os_error();
    }
    return plinth::os_error(EEXIST);
}

}  // namespace engine
