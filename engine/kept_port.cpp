/*
 * Keeps the session's listen port in a file named port in the session folder: port_in checks the
 * file's text, kept_port uses it or draws and writes a new port, and draw_dynamic_port is the
 * usual draw. Every trouble goes into one message while a port is still returned.
 */
#include "kept_port.hpp"

#include "session_file.hpp"

#include <charconv>
#include <optional>
#include <random>
#include <string_view>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::optional<int> port_in(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (port < lowest_dynamic_port || port > highest_dynamic_port) return std::nullopt;
    return port;
}

}  // namespace

int draw_dynamic_port() {
    std::random_device source;
    return std::uniform_int_distribution<int>(lowest_dynamic_port, highest_dynamic_port)(source);
}

KeptPort kept_port(const fs::path& session_folder, const std::function<int()>& draw) {
    const fs::path file = session_folder / "port";
    KeptPort kept;
    std::error_code missing;
    if (fs::exists(file, missing)) {
        auto bytes = read_whole(file);
        if (bytes) {
            if (auto port = port_in(std::string_view(bytes->data(), bytes->size()))) {
                kept.port = *port;
                return kept;
            }
            // The bad file is moved aside before a new one is written under its name, so its
            // content survives.
            auto moved = set_aside(file);
            kept.trouble = "the port file held no port; " +
                           (moved ? "set aside as " + moved->string() : "could not set it aside: " + moved.error());
        } else {
            kept.trouble = "could not read the port file: " + bytes.error();
        }
    }
    kept.port = draw();
    const std::string text = std::to_string(kept.port) + "\n";
    std::error_code made;
    // Only .tolvane itself: a download folder that is gone is never made again here.
    fs::create_directory(session_folder, made);
    if (auto wrote = write_whole(file, text); !wrote) {
        if (!kept.trouble.empty()) kept.trouble += "; ";
        kept.trouble += "could not keep the port: " + wrote.error();
    }
    return kept;
}

}  // namespace engine
