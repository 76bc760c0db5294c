// The user's Downloads and Documents folders. Without a user-dirs.dirs the desktop names neither,
// and a Linux user then expects the XDG defaults, the folders of those names in the home folder.
#pragma once

#include <optional>
#include <string>

namespace host::shell {

// `named` when the desktop names the folder, else `home` joined with `fallback`; none without a home.
std::optional<std::string> user_folder(const char* named, const std::string& home, const std::string& fallback);

}  // namespace host::shell
