/*
 * Reads the XDG base-directory variables, keeping only absolute paths and falling back to
 * home-relative or fixed defaults, then lists data folders with the user's own first.
 */
#include "base.hpp"

#include <paths/paths.hpp>

#include <cstdlib>
#include <sstream>

namespace host::xdg {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both give the empty text, so both take the fallback.
    return value ? value : "";
}

bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string home_or(const std::string& relative) {
    auto home = paths::home_folder();
    // With no home folder the result is empty, which data_folders then skips.
    return home ? (*home / relative).string() : "";
}

}  // namespace

Base from_environment() {
    Base base;
    std::string data = variable("XDG_DATA_HOME");
    base.data_home = absolute(data) ? data : home_or(".local/share");
    std::string config = variable("XDG_CONFIG_HOME");
    base.config_home = absolute(config) ? config : home_or(".config");
    std::stringstream dirs(variable("XDG_DATA_DIRS"));
    // For XDG_DATA_DIRS of "share:/opt/share::", only /opt/share is kept; the relative and empty
    // pieces are dropped.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (absolute(dir)) base.data_dirs.push_back(dir);
    if (base.data_dirs.empty()) base.data_dirs = {"/usr/local/share", "/usr/share"};
    return base;
}

std::vector<std::string> data_folders(const Base& base, const std::string& relative) {
    std::vector<std::string> folders;
    if (!base.data_home.empty()) folders.push_back(base.data_home + "/" + relative);
    for (const auto& dir : base.data_dirs) folders.push_back(dir + "/" + relative);
    return folders;
}

}  // namespace host::xdg
