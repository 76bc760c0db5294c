// The transfers session's listen port, the same across runs so that peers who knew this client
// find it again: drawn once from the dynamic range and kept in a download folder's .tolvane.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace engine {

constexpr int lowest_dynamic_port = 49152;
constexpr int highest_dynamic_port = 65535;

struct KeptPort {
    int port = 0;
    std::string trouble;  // why the port could not be read or kept; the port is still usable
};

// Reads "<session folder>/port". When it is missing or holds anything but a port of the dynamic
// range, a new port is drawn and written there (a damaged file is set aside first, never lost).
// A folder that cannot be written still gets a port, kept for this run only.
KeptPort kept_port(const std::filesystem::path& session_folder, const std::function<int()>& draw);

// A random port from 49152 to 65535.
int draw_dynamic_port();

}  // namespace engine
