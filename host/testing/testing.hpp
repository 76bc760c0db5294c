// Small helpers shared by the host's tests: every test that touches disk works in a fresh folder of
// its own, and many read a file back whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host::testing_support {

// A new, empty folder under /tmp named after what the test exercises ("tolvane-<what>-XXXXXX").
std::filesystem::path fresh_folder(std::string_view what);

// The file's bytes, or the empty text when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace host::testing_support
