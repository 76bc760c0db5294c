// Desktop entries (.desktop files) as the desktop loads them: GLib's key-file reader and its
// GDesktopAppInfo decide, so an entry counts here exactly when the desktop would start it.
#pragma once

#include <plinth/result.hpp>

#include <optional>
#include <string>
#include <vector>

namespace host::xdg {

// What the host needs of an application entry.
struct Entry {
    bool hidden = false;            // Hidden=true: deleted, or switched off among autostart entries
    bool autostart_enabled = true;  // X-GNOME-Autostart-enabled; true when the key is absent
    // Exec split by the standard's quoting, field codes ("%U") kept as words; empty without Exec.
    std::vector<std::string> command;
};

// The entry GLib loads from `text`; none when GLib would not load it as an application (no
// [Desktop Entry] group first, another Type, broken quoting in Exec, its program not there).
std::optional<Entry> parse_entry(const std::string& text);

// The entry at `path`, as `parse_entry` takes it. Fails with the system's error text when the file
// cannot be read (a folder included).
plinth::Result<std::optional<Entry>> load_entry(const std::string& path);

// The absolute path of the program a command runs, with symbolic links resolved: its first word,
// looked up on PATH when it has no folder. None when there is no command, the first word is a
// relative path, or the program is not there.
std::optional<std::string> program_of(const std::vector<std::string>& command);

// A regular file (after links) this process may run.
bool executable_file(const std::string& path);

// `path` absolute with every symbolic link resolved, so two names of one program compare equal; none
// when it does not exist.
std::optional<std::string> resolved(const std::string& path);

// Where a desktop file ID ("tolvane.desktop", or "kde4-foo.desktop" for kde4/foo.desktop) lives among
// the applications folders, most important first; none when no such file exists.
std::optional<std::string> find_entry(const std::vector<std::string>& application_folders, const std::string& id);

}  // namespace host::xdg
