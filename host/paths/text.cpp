/*
 * Converts a path's native bytes to UTF-8 text with plinth's lossy conversion.
 */
#include "paths.hpp"

#include <plinth/utf8.hpp>

namespace host::paths {

std::string lossy_text(const fs::path& path) { return plinth::lossy_utf8(path.native()); }

}  // namespace host::paths
