// Desktop entries (.desktop files): reading the keys of their main group, and the quoting of their
// Exec line, which names the program a launcher runs and its arguments.
#pragma once

#include <plinth/result.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host::xdg {

// A regular file (after links) this process may run.
bool executable_file(const std::string& path);

// `path` absolute with every symbolic link resolved, so two names of one program compare equal; none
// when it does not exist.
std::optional<std::string> resolved(const std::string& path);

// The keys of the [Desktop Entry] group with their values unescaped (\s \n \t \r \\), or none when
// the text has no such group. Comments, blank lines, other groups and malformed lines are skipped;
// of a key given twice the first counts.
std::optional<std::map<std::string, std::string>> read_entry(const std::string& text);

// The keys of the desktop entry at `path`, read as `read_entry` reads them; none when the file holds
// no such group. Fails with the system's error text when the file cannot be read (a folder included).
plinth::Result<std::optional<std::map<std::string, std::string>>> load_entry(const std::string& path);

// An Exec value split into the program and its arguments, quotes and field codes as the standard
// writes them; none when the quoting is broken or nothing is left.
std::optional<std::vector<std::string>> split_exec(const std::string& exec);

// One argument as it must stand in an Exec line written to a file: quoted when it holds reserved
// characters, with "%" doubled, and escaped again for the file's string values. Control characters
// cannot stand in an Exec line at all: they fail.
plinth::Result<std::string> exec_argument(const std::string& argument);

// Where a desktop file ID ("tolvane.desktop", or "kde4-foo.desktop" for kde4/foo.desktop) lives among
// the applications folders, most important first; none when no such file exists.
std::optional<std::string> find_entry(const std::vector<std::string>& application_folders, const std::string& id);

// The absolute path of the program an entry runs: its Exec's first word, looked up on PATH when it
// has no folder, with symbolic links resolved. None when the entry is hidden (deleted), has no Exec,
// or the program is not there.
std::optional<std::string> program_of(const std::map<std::string, std::string>& entry);

}  // namespace host::xdg
