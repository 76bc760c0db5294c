// Which program the desktop opens a kind of file or link with, and making this program that one. The
// desktop's own tools do the work (xdg-mime, update-mime-database), so the answer is what every
// desktop that follows the freedesktop standards reads from the user's mimeapps.list.
#pragma once

#include <plinth/result.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace host::launch {

// A desktop tool that does not answer within this time has failed the command.
inline constexpr std::chrono::seconds limit{10};

// The absolute path of the program the kind's default desktop entry runs; none when no entry is
// named, the entry is gone, hidden or malformed, or its program is not there.
plinth::Result<std::optional<std::string>> opens(const std::string& name);

// Makes the program at `app` the default for the kind: a desktop entry for it (the installed
// package's, or one written to the user's applications folder), the .tolvane type in the user's MIME
// database, then xdg-mime's default, read back to confirm. `installer` is the installed copy's
// folder. Failures are "launch: " and the tool's own words.
plinth::Result<void> claim(const std::string& name, const std::string& app, std::string_view installer);

// The desktop file ID this program's entry has: the package's "tolvane.desktop" for the installed
// copy, and a name of its own for a copy anywhere else, so copies never take each other's entry.
std::string entry_id(const std::string& app, std::string_view installer);

// The shared-mime-info description of the program's own file type, as the package ships it too.
std::string own_type_xml();

}  // namespace host::launch
