/*
 * Refuses a path that holds a NUL byte. The two checks differ only in their message: the second
 * gives the NUL's index.
 */
#include "text.hpp"


namespace host::disk {

plinth::Result<void> check_no_nul(const std::string& path) {
    if (path.find('\0') != std::string::npos) return plinth::fail("file name contained an unexpected NUL byte");
    return {};
}

plinth::Result<void> check_no_nul_at(const std::string& path) {
    std::size_t at = path.find('\0');
    if (at != std::string::npos) {
        // The position is the index of the first NUL found. For example, "a\0b" reports position
        // 1.
        return plinth::fail("nul byte found in provided data at position: " + std::to_string(at));
    }
    return {};
}

}  // namespace host::disk
