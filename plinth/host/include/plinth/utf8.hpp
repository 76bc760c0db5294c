// The system hands over bytes (file names, program output, paths, the engine's lines); the page gets
// text. One decoder for all of them, so the same bytes read the same everywhere.
#pragma once

#include <string>
#include <string_view>

namespace plinth {

bool valid_utf8(std::string_view bytes);

// Invalid UTF-8 becomes U+FFFD, one for each maximal part that could start a valid sequence, the
// way the usual lossy decoders do it.
std::string lossy_utf8(std::string_view bytes);

}  // namespace plinth
