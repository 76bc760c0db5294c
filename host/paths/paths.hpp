// Where the program runs from and where its data lives, worked out once at start-up and kept, unchanged,
// for the life of the process. Every other place on disk is taken from this record.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host::paths {

namespace fs = std::filesystem;

// Eight texts; a place that was not found is the empty text.
struct Paths {
    std::string mode;        // "portable" or "installed"; empty when the program's location is unknown
    std::string location;    // the folder the program runs from
    std::string executable;  // the running executable, as the system reports it
    std::string installer;   // where an installed copy lives
    std::string home;
    std::string data;
    std::string settings;    // data joined with the settings file's name
    std::string state;       // data joined with "state"; not created here
};

// Written in field order: the page and the engine read these keys in this order.
void to_json(nlohmann::ordered_json& json, const Paths& paths);

// What the system tells about this process and user. Kept apart so tests can lay out real folders.
struct Platform {
    std::function<plinth::Result<fs::path>()> executable;  // the running executable's path
    std::optional<fs::path> home;                          // none when the system has no home folder
    plinth::Result<fs::path> data_home;                    // the per-user folder for application data
    std::string identifier;                                // names the data folder
    std::string product_name;                              // names the settings file
};

// The platform as this process sees it: /proc/self/exe, `home_folder` and $XDG_DATA_HOME (or
// ~/.local/share).
Platform this_platform();

// The user's home folder, the one rule for it in the whole host: $HOME when it is an absolute path,
// otherwise this user's entry in the password database; none when neither names one.
std::optional<fs::path> home_folder();

// Where an installed copy lives: the Debian package puts it here.
inline constexpr std::string_view installer = "/opt/tolvane";

// Builds the record and creates the data folder when needed. Never fails: each problem goes to `log`
// as one line and leaves empty fields behind.
Paths locate(const Platform& platform, const std::function<void(const std::string&)>& log);

// The folder that holds the program: the folder holding an X.app bundle when the executable sits in
// X.app/Contents/MacOS, otherwise the executable's own folder.
plinth::Result<fs::path> program_location(const Platform& platform);

// The folder the engine sits in: the one holding the executable. Built from the path's bytes, not
// from the record's text, so a folder whose name is not UTF-8 is still found.
plinth::Result<fs::path> resource_folder(const Platform& platform);

// A copy of the stored record, for the page.
plinth::Result<Paths> status(const Paths& stored);

// A path's bytes as text: UTF-8, with each invalid sequence replaced by U+FFFD.
std::string lossy_text(const fs::path& path);

}  // namespace host::paths
