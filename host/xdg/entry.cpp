/*
 * Reads desktop entries through GLib's key-file and desktop-app-info parsers, resolves a command's
 * program to a real executable path, and finds an entry file by desktop ID across application
 * folders.
 */
#include "entry.hpp"

#include "glib_memory.hpp"

#include <disk/disk.hpp>

#include <gio/gdesktopappinfo.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace host::xdg {

namespace fs = std::filesystem;

std::optional<Entry> parse_entry(const std::string& text) {
    Owned<GKeyFile> keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    Owned<GDesktopAppInfo> info(g_desktop_app_info_new_from_keyfile(keys.get()));
    // GLib answers null for a key file it does not accept as a desktop entry, and that gives no
    // entry.
    if (!info) return std::nullopt;
    Entry entry;
    entry.hidden = g_desktop_app_info_get_is_hidden(info.get());
    // autostart_enabled is set only when the key is present; otherwise it keeps Entry's default.
    if (g_desktop_app_info_has_key(info.get(), "X-GNOME-Autostart-enabled"))
        entry.autostart_enabled = g_desktop_app_info_get_boolean(info.get(), "X-GNOME-Autostart-enabled");
    // GLib has split this line already to check that its program is there, with the same rules.
    const char* exec = g_app_info_get_commandline(G_APP_INFO(info.get()));
    gint count = 0;
    gchar** words = nullptr;
    // An empty Exec line, or one the shell rules cannot split, leaves command empty.
    if (exec && *exec && g_shell_parse_argv(exec, &count, &words, nullptr)) {
        entry.command.assign(words, words + count);
        g_strfreev(words);
    }
    return entry;
}

plinth::Result<std::optional<Entry>> load_entry(const std::string& path) {
    auto bytes = disk::read(path);
    // Read failures pass on as errors, while unparsable text is a successful empty answer, so
    // callers can tell the two apart.
    if (!bytes) return std::move(bytes).take_error();
    return parse_entry(std::string(bytes->begin(), bytes->end()));
}

std::optional<std::string> program_of(const std::vector<std::string>& command) {
    if (command.empty()) return std::nullopt;
    const std::string& program = command.front();
    std::optional<std::string> found;
    // A bare name is searched on PATH, and an absolute path must be an executable regular file; a
    // relative path with a slash, such as bin/tool, finds nothing.
    if (program.find('/') == std::string::npos) {
        if (Owned<gchar> on_path{g_find_program_in_path(program.c_str())}) found = on_path.get();
    } else if (program.front() == '/' && executable_file(program)) {
        found = program;
    }
    if (!found) return std::nullopt;
    // Resolving follows symbolic links and dot segments, so two spellings of one program compare
    // equal.
    return resolved(*found);
}

bool executable_file(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> find_entry(const std::vector<std::string>& application_folders, const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") return std::nullopt;
    std::vector<std::string> names{id};
    std::string variant = id;
    // Each dash in turn is replaced, keeping earlier replacements: x-y-z.desktop gives
    // x-y-z.desktop, x/y-z.desktop and x/y/z.desktop, tried in that order.
    for (auto dash = variant.find('-'); dash != std::string::npos; dash = variant.find('-', dash + 1)) {
        variant[dash] = '/';
        names.push_back(variant);
    }
    std::error_code ignored;
    // Folders are the outer loop, so any name in an earlier folder wins over every name in a later
    // one.
    for (const auto& folder : application_folders)
        for (const auto& name : names)
            if (fs::is_regular_file(folder + "/" + name, ignored)) return folder + "/" + name;
    return std::nullopt;
}

}  // namespace host::xdg
