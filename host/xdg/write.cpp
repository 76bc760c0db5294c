#include "write.hpp"

#include <disk/disk.hpp>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace host::xdg {

plinth::Result<void> write_file(const std::string& path, const std::string& text) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return plinth::fail("could not make " + folder + ": " + error.message());
    auto written = disk::write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    if (!written) return plinth::fail("could not write " + path + ": " + written.error());
    return {};
}

}  // namespace host::xdg
