#include "exit_files.hpp"

#include <plinth/result.hpp>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <string_view>
#include <utility>
#include <unistd.h>

namespace host::desktop {

namespace {

plinth::Result<void> write_file(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return plinth::last_os_error();
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            plinth::Error error = plinth::last_os_error();
            ::close(fd);
            return error;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return plinth::last_os_error();
    return {};
}

}  // namespace

void ExitFiles::hold(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text.empty())
        files_.erase(path);
    else
        files_[path] = text;
}

void ExitFiles::write_all(std::ostream& errors) {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> files = std::exchange(files_, {});
    for (const auto& [path, text] : files) {
        auto written = write_file(path, text);
        if (!written) errors << "could not write " << path << " on the way out: " << written.error() << std::endl;
    }
}

void desktop_exit_write(ExitFiles& files) { files.write_all(std::cerr); }

}  // namespace host::desktop
