// Writing the files the desktop reads (entries, type definitions) into folders that may not exist yet.
#pragma once

#include <plinth/result.hpp>

#include <string>
#include <utility>
#include <vector>

namespace host::xdg {

// Makes the file's folder when it is missing, then replaces the file whole under a temporary name.
// Fails with "could not make <folder>: …" or "could not write <path>: …" and the system's words.
plinth::Result<void> write_file(const std::string& path, const std::string& text);

// The Exec value that runs `command`: a word that holds characters the standard reserves is quoted,
// a field code ("%U") stays as it is. A word with a control character, or with "%" (which GLib takes
// literally when it checks that the program is there and as a field code when it starts it, so no
// spelling reaches the program), fails.
plinth::Result<std::string> exec_line(const std::vector<std::string>& command);

// The keys of an entry's [Desktop Entry] group, in the order they are written.
using Keys = std::vector<std::pair<std::string, std::string>>;

// Writes a desktop entry with `keys`, escaped as GKeyFile writes them, unless the file holds exactly
// that already. First GLib must load the text as the desktop will and find in its Exec exactly
// `command`; otherwise nothing is written and it fails, saying so.
plinth::Result<void> write_entry(const std::string& path, const Keys& keys, const std::vector<std::string>& command);

}  // namespace host::xdg
