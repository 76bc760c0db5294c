#include "paths.hpp"

#include <tolvane/config.hpp>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace host::paths {

namespace {

plinth::Result<fs::path> running_executable() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) return plinth::os_error(error.value());
    return path;
}

// The XDG base directory rule: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
plinth::Result<fs::path> data_home(const std::optional<fs::path>& home) {
    if (const char* folder = std::getenv("XDG_DATA_HOME"); folder && *folder == '/') return fs::path(folder);
    if (!home) return plinth::fail("no home folder to hold .local/share");
    return *home / ".local" / "share";
}

}  // namespace

std::optional<fs::path> home_folder() {
    // A relative $HOME would put the user's files wherever the program happens to be started.
    if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

Platform this_platform() {
    auto home = home_folder();
    return Platform{running_executable, home, data_home(home), std::string(tolvane::config::identifier),
                    std::string(tolvane::config::product_name)};
}

}  // namespace host::paths
