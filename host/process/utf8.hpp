// Programs write bytes; the page gets text. Invalid UTF-8 becomes U+FFFD, one per maximal invalid
// part, the way the usual lossy decoders do it.
#pragma once

#include <string>
#include <string_view>

namespace process {

std::string lossy_utf8(std::string_view bytes);

}  // namespace process
