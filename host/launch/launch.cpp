/*
 * Finds and sets the desktop's default program for a kind through xdg-mime and
 * update-mime-database. opens turns the kind into a MIME type and asks xdg-mime for the default
 * entry. It trusts that entry only when a mimeapps.list or defaults.list really names it and it
 * loads, isn't hidden and runs a program. claim checks the program path, ensures an entry runs it,
 * registers the .tolvane type, runs xdg-mime default and reads the answer back. entry_id gives
 * ensure_entry and claim the same ID.
 */
#include "launch.hpp"

#include "kind.hpp"

#include <disk/disk.hpp>
#include <xdg/base.hpp>
#include <xdg/entry.hpp>
#include <xdg/key_file.hpp>
#include <xdg/tool.hpp>
#include <xdg/write.hpp>

#include <tolvane/config.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <utility>

namespace host::launch {

namespace fs = std::filesystem;

namespace {

// The four types the program's entry declares, so it stays in every Open with menu.
constexpr const char* mime_types =
    "application/x-bittorrent;application/x-tolvane;x-scheme-handler/magnet;x-scheme-handler/tolvane;";

plinth::Error failed(const std::string& why) { return plinth::fail("launch: " + why); }

std::optional<std::string> read_text(const std::string& path) {
    auto bytes = disk::read(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    return line;
}

// Writes `text` whole under a temporary name, and only when the file does not already hold it.
plinth::Result<bool> write_if_changed(const std::string& path, const std::string& text) {
    // A missing or unreadable file reads as nullopt, which never equals the text, so it is always
    // written; equal contents return false so the caller can skip further work.
    if (read_text(path) == text) return false;
    if (auto written = xdg::write_file(path, text); !written) return failed(written.error());
    return true;
}

xdg::Keys entry_keys(const std::string& exec, bool installed) {
    xdg::Keys keys{
        {"Type", "Application"},
        {"Name", std::string(tolvane::config::product_name)},
        {"Comment", std::string(tolvane::config::description)},
        {"Exec", exec},
        {"Icon", "tolvane"},
        {"Terminal", "false"},
        {"Categories", "Network;FileTransfer;P2P;"},
        {"MimeType", mime_types},
    };
    // Another copy's entry only answers for its kinds; the menu keeps showing the installed program.
    if (!installed) keys.emplace_back("NoDisplay", "true");
    return keys;
}

// The package's entry when it runs this program; otherwise one in the user's applications folder.
plinth::Result<void> ensure_entry(const xdg::Base& base, const std::string& app, std::string_view installer) {
    std::string id = entry_id(app, installer);
    // The copy counts as installed only when its folder is exactly the installer folder, e.g. app
    // "/opt/tolvane/tolvane" with installer "/opt/tolvane".
    bool installed = fs::path(app).parent_path() == fs::path(installer);
    auto folders = xdg::data_folders(base, "applications");
    if (auto found = xdg::find_entry(folders, id); found && installed) {
        auto entry = xdg::load_entry(*found);
        // An existing entry is reused only for the installed copy, and only when it is visible and
        // runs this same program once paths are resolved; in every other case an entry with this
        // ID is written under data_home.
        if (entry && *entry && !(*entry)->hidden && xdg::program_of((*entry)->command) == xdg::resolved(app)) return {};
    }
    if (base.data_home.empty()) return failed("there's no data folder to write a desktop entry in");
    // %U lets the desktop pass any number of files or links in one command.
    std::vector<std::string> command{app, "%U"};
    auto exec = xdg::exec_line(command);
    if (!exec) return failed(exec.error());
    auto written = xdg::write_entry(base.data_home + "/applications/" + id, entry_keys(*exec, installed), command);
    if (!written) return failed(written.error());
    return {};
}

plinth::Result<void> register_own_type(const xdg::Base& base) {
    if (base.data_home.empty()) return failed("there's no data folder to register the program's file type in");
    std::string mime = base.data_home + "/mime";
    auto written = write_if_changed(mime + "/packages/" + std::string(tolvane::config::product_name) + ".xml", own_type_xml());
    if (!written) return std::move(written).take_error();
    std::error_code ignored;
    // An unchanged XML with an existing mime.cache needs no rebuild; a first write or a deleted
    // cache still runs update-mime-database.
    if (!*written && fs::exists(mime + "/mime.cache", ignored)) return {};
    auto updated = xdg::run_tool("update-mime-database", {mime}, limit);
    if (!updated) return failed(updated.error());
    return {};
}

// Whether a default list names `id` for `type`: the user's and the system's mimeapps.list (a desktop's
// own first) and the older defaults.list. xdg-mime also falls back on any entry that declares the
// type, which GIO and KDE do not follow, so such a guess is no default of the desktop's.
bool named_as_default(const std::string& id, const std::string& type, const xdg::Base& base) {
    // Lists are checked without a prefix and with each lowercased XDG_CURRENT_DESKTOP name, e.g.
    // "gnome-mimeapps.list". The order doesn't change the answer, since any file naming the ID
    // returns true.
    std::vector<std::string> prefixes{""};
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::stringstream names(desktops ? desktops : "");
    for (std::string name; std::getline(names, name, ':');) {
        if (name.empty()) continue;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        prefixes.push_back(name + "-");
    }
    std::vector<std::string> files;
    std::vector<std::string> config_folders{base.config_home};
    const char* config_dirs = std::getenv("XDG_CONFIG_DIRS");
    // An unset or empty XDG_CONFIG_DIRS falls back on /etc/xdg, as the base-directory
    // specification defines.
    std::stringstream dirs(config_dirs && *config_dirs ? config_dirs : "/etc/xdg");
    for (std::string dir; std::getline(dirs, dir, ':');) config_folders.push_back(dir);
    for (const auto& folder : config_folders)
        for (const auto& prefix : prefixes) files.push_back(folder + "/" + prefix + "mimeapps.list");
    for (const auto& folder : xdg::data_folders(base, "applications")) {
        for (const auto& prefix : prefixes) files.push_back(folder + "/" + prefix + "mimeapps.list");
        files.push_back(folder + "/defaults.list");
    }
    for (const auto& file : files) {
        auto text = read_text(file);
        if (!text) continue;
        auto named = xdg::key_file_list(*text, "Default Applications", type);
        // Only the [Default Applications] group counts; an [Added Associations] line naming the ID
        // does not make it the default.
        if (std::find(named.begin(), named.end(), id) != named.end()) return true;
    }
    return false;
}

plinth::Result<std::string> default_for(const std::string& type) {
    auto answer = xdg::run_tool("xdg-mime", {"query", "default", type}, limit);
    if (!answer) return failed(answer.error());
    // xdg-mime prints the ID and a newline, or nothing when there is no default, which leaves an
    // empty ID.
    return first_line(*answer);
}

}  // namespace

std::string own_type_xml() {
    std::string name(tolvane::config::product_name);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-" + name + "\">\n"
           "    <comment>" + name + " File</comment>\n"
           "    <glob pattern=\"*." + name + "\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string entry_id(const std::string& app, std::string_view installer) {
    std::string name(tolvane::config::product_name);
    if (fs::path(app).parent_path() == fs::path(installer)) return name + ".desktop";
    // FNV-1a of the path: the same copy always gets the same entry, so claiming again writes nothing.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : app) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    // The %016llx format pads the hash to exactly 16 lowercase hex digits, so the ID is always the
    // name, "-", 16 digits and ".desktop".
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return name + "-" + hex + ".desktop";
}

plinth::Result<std::optional<std::string>> opens(const std::string& name) {
    auto base = xdg::from_environment();
    auto type = mime_type_of(name, base);
    if (!type) return std::move(type).take_error();
    auto id = default_for(*type);
    if (!id) return std::move(id).take_error();
    // An empty answer, or a guess that no list backs, both read as no opener rather than as an
    // error.
    if (id->empty() || !named_as_default(*id, *type, base)) return std::optional<std::string>{};
    auto path = xdg::find_entry(xdg::data_folders(base, "applications"), *id);
    if (!path) return std::optional<std::string>{};
    auto entry = xdg::load_entry(*path);
    if (!entry || !*entry || (*entry)->hidden) return std::optional<std::string>{};
    return xdg::program_of((*entry)->command);
}

plinth::Result<void> claim(const std::string& name, const std::string& app, std::string_view installer) {
    auto base = xdg::from_environment();
    auto type = mime_type_of(name, base);
    if (!type) return std::move(type).take_error();
    // This is checked before any file is written, so a bad program leaves the desktop untouched.
    if (app.empty() || app.front() != '/' || !xdg::executable_file(app))
        return failed(app + " isn't a program");
    if (auto entry = ensure_entry(base, app, installer); !entry) return entry;
    if (auto own = register_own_type(base); !own) return own;
    std::string id = entry_id(app, installer);
    // The entry and the type exist before this call, so xdg-mime names an entry that is present.
    auto made = xdg::run_tool("xdg-mime", {"default", id, *type}, limit);
    if (!made) return failed(made.error());
    auto now = default_for(*type);
    if (!now) return std::move(now).take_error();
    // Success means what xdg-mime now answers, not merely that its default command exited cleanly.
    if (*now != id) return failed("the desktop still opens " + *type + " with " + (now->empty() ? "nothing" : *now));
    return {};
}

}  // namespace host::launch
