/*
 * Builds the process's path record from a Platform. program_location finds the folder the program
 * runs from, and locate uses that folder to choose portable or installed data and creates the data
 * folder. to_json writes the record for the page. resource_folder asks the platform for the
 * executable again and takes its parent, so it never depends on the record's lossy text.
 */
#include "paths.hpp"

#include <system_error>

namespace host::paths {

void to_json(nlohmann::ordered_json& json, const Paths& paths) {
    json = nlohmann::ordered_json{
        {"mode", paths.mode},         {"location", paths.location}, {"executable", paths.executable},
        {"installer", paths.installer}, {"home", paths.home},         {"data", paths.data},
        {"settings", paths.settings}, {"state", paths.state},
    };
}

// Each call asks the platform for the executable afresh; nothing here keeps an earlier answer.
plinth::Result<fs::path> program_location(const Platform& platform) {
    auto executable = platform.executable();
    if (!executable.ok()) return plinth::fail("could not find the program's own path: " + executable.error());
    fs::path folder = executable->parent_path();
    // A bare name such as "tolvane" has an empty parent, so there is no folder to run from.
    if (folder.empty()) return plinth::fail("the program's path has no folder");

    // Compared as bytes: "macos" or "X.APP" is an ordinary folder, not a bundle.
    fs::path contents = folder.parent_path();
    fs::path bundle = contents.parent_path();
    // For /A/X.app/Contents/MacOS/tolvane, folder is .../MacOS, contents is .../Contents and
    // bundle is /A/X.app, so the answer is /A. A name that is only ".app" has an empty extension
    // under std::filesystem, so it fails this test.
    bool in_bundle = folder.filename() == "MacOS" && contents.filename() == "Contents" && !bundle.empty() &&
                     bundle.has_filename() && bundle.extension() == ".app";
    if (!in_bundle) return folder;
    fs::path holder = bundle.parent_path();
    if (holder.empty()) return plinth::fail("the app bundle has no folder");
    return holder;
}

Paths locate(const Platform& platform, const std::function<void(const std::string&)>& log) {
    Paths paths;
    // Home, executable and installer are filled before the location is known, so they survive the
    // early returns below.
    if (platform.home) paths.home = lossy_text(*platform.home);
    if (auto executable = platform.executable(); executable.ok()) paths.executable = lossy_text(*executable);
    paths.installer = std::string(installer);

    // On this failure mode, location, data, settings and state all stay empty.
    auto location = program_location(platform);
    if (!location.ok()) {
        log(location.error());
        return paths;
    }
    paths.location = lossy_text(*location);

    // With product_name "tolvane" this is "tolvane.toml", looked for in <location>/portable.
    std::string settings_name = platform.product_name + ".toml";
    fs::path portable = *location / "portable";
    std::error_code ignored;
    fs::path data;
    // is_regular_file follows symbolic links, so a link to a regular file counts, but a folder
    // with that name or a dangling link does not. The error code keeps a failed check from
    // throwing, and such a check reads as false.
    if (fs::is_regular_file(portable / settings_name, ignored)) {
        paths.mode = "portable";
        data = portable;
    } else {
        paths.mode = "installed";
        // Only the installed branch needs data_home, so a portable copy works without one; this
        // return leaves data, settings and state empty.
        if (!platform.data_home.ok()) {
            log("the platform gave no data folder: " + platform.data_home.error());
            return paths;
        }
        data = *platform.data_home / platform.identifier;
    }

    // A creation failure is only logged: the fields below are still filled, since the folder's
    // path is known even if it does not exist.
    std::error_code error;
    fs::create_directories(data, error);
    if (error) log("could not create the data folder: " + plinth::os_error(error.value()).text);

    paths.data = lossy_text(data);
    paths.settings = lossy_text(data / settings_name);
    paths.state = lossy_text(data / "state");
    return paths;
}

plinth::Result<fs::path> resource_folder(const Platform& platform) {
    auto executable = platform.executable();
    if (!executable.ok()) return plinth::fail("could not find the program's own path: " + executable.error());
    return executable->parent_path();
}

// Returns a copy of the stored record and never fails.
plinth::Result<Paths> status(const Paths& stored) { return stored; }

}  // namespace host::paths
