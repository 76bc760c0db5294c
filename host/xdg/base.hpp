// The freedesktop base directories as this process's environment names them: where the user's own
// data and settings live, and the system's data folders after them, most important first.
#pragma once

#include <string>
#include <vector>

namespace host::xdg {

struct Base {
    std::string data_home;               // $XDG_DATA_HOME, or ~/.local/share
    std::string config_home;             // $XDG_CONFIG_HOME, or ~/.config
    std::vector<std::string> data_dirs;  // $XDG_DATA_DIRS, or /usr/local/share and /usr/share
};

// Relative paths in these variables are ignored, as the standard asks. The home folder they fall
// back on is the paths module's; empty texts where there is none.
Base from_environment();

// The user's data folder, then the system's, each joined with `relative` ("applications", "mime").
std::vector<std::string> data_folders(const Base& base, const std::string& relative);

}  // namespace host::xdg
