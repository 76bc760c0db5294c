/*
 * Gives each test that touches disk a private folder made by mkdtemp, and reads files back whole
 * as raw bytes.
 */
#include "testing.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace host::testing_support {

std::filesystem::path fresh_folder(std::string_view what) {
    std::string pattern = "/tmp/tolvane-" + std::string(what) + "-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, zero-ended copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("could not make a test folder from " + pattern);
    return std::filesystem::path(name.data());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace host::testing_support
