// The torrents' session files in a download folder's .tolvane folder: each written whole, so that a
// crash or a full disk at any moment leaves either the old file or the new one, never half of one.
#pragma once

#include <plinth/result.hpp>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Writes the bytes under a temporary name beside the file, flushes them to disk, renames the
// temporary file over the file and flushes the folder, so that the rename itself is kept too.
plinth::Result<void> write_whole(const std::filesystem::path& file, std::span<const char> bytes);

plinth::Result<std::vector<char>> read_whole(const std::filesystem::path& file);

// Renames a file that could not be read to "<name>.damaged", or "<name>.damaged-2" and on when that
// name is taken, and answers the new path. Nothing is deleted.
plinth::Result<std::filesystem::path> set_aside(const std::filesystem::path& file);

}  // namespace engine
