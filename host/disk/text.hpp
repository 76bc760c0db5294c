// Paths from the page must not hide a NUL that would cut them short.
#pragma once

#include <plinth/result.hpp>

#include <string>
#include <string_view>

namespace host::disk {

// A C call would silently stop at an embedded NUL and act on a different path.
plinth::Result<void> check_no_nul(const std::string& path);
// The wording of the two commands that report where the NUL sits.
plinth::Result<void> check_no_nul_at(const std::string& path);

}  // namespace host::disk
