// Writing the files the desktop reads (entries, type definitions) into folders that may not exist yet.
#pragma once

#include <plinth/result.hpp>

#include <string>

namespace host::xdg {

// Makes the file's folder when it is missing, then replaces the file whole under a temporary name.
// Fails with "could not make <folder>: …" or "could not write <path>: …" and the system's words.
plinth::Result<void> write_file(const std::string& path, const std::string& text);

}  // namespace host::xdg
