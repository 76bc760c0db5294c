/*
 * Keeps the login start as an autostart entry under the XDG config home. autostart_entry names the
 * file, login_status reads it back and judges it, login_register writes it through
 * xdg::write_entry, login_unregister removes it and login_settings opens its folder. Each call
 * that needs a config home fails with a "login: " message when there is none, except unregister,
 * which then has nothing to remove.
 */
#include "autostart.hpp"

#include "login.hpp"

#include <process/commands.hpp>
#include <xdg/base.hpp>
#include <xdg/entry.hpp>
#include <xdg/write.hpp>

#include <tolvane/config.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace host::login {

namespace fs = std::filesystem;

namespace {

plinth::Error failed(const std::string& why) { return plinth::fail("login: " + why); }

std::string autostart_folder() {
    std::string config = xdg::from_environment().config_home;
    // An empty config home gives an empty path, which each caller takes as having no home folder.
    return config.empty() ? "" : config + "/autostart";
}

// Runs the program at `executable`, and passes it the login argument.
bool starts_at_login(const xdg::Entry& entry, const std::string& executable) {
    const auto& command = entry.command;
    // The search starts after the program's own word, so only a later argument exactly equal to
    // "--login" counts; "--login=yes" does not.
    if (command.empty() || std::find(command.begin() + 1, command.end(), login_argument) == command.end()) return false;
    auto program = xdg::program_of(command);
    // The command's program, as xdg::program_of finds it, must be present and equal the resolved
    // executable; the tests show a link on PATH to the same file counts.
    return program && program == xdg::resolved(executable);
}

}  // namespace

std::string autostart_entry() {
    std::string folder = autostart_folder();
    return folder.empty() ? "" : folder + "/" + std::string(tolvane::config::product_name) + ".desktop";
}

plinth::Result<std::string> login_status(const std::string& executable) {
    std::string path = autostart_entry();
    if (path.empty()) return failed("there's no home folder to keep an autostart entry in");
    struct stat status {};
    // lstat reports a dangling link at the path as something standing there. ENOTDIR covers a file
    // where a folder on the path should be.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::string("notRegistered");
        return failed("could not read " + path + ": " + plinth::last_os_error().text);
    }
    auto loaded = xdg::load_entry(path);
    if (!loaded) return failed("could not read " + path + ": " + loaded.error());
    const auto& entry = *loaded;
    // A file that does not load as a desktop entry is notFound, not a failure.
    if (!entry || !starts_at_login(*entry, executable)) return std::string("notFound");
    if (entry->hidden || !entry->autostart_enabled) return std::string("requiresApproval");
    return std::string("enabled");
}

plinth::Result<void> login_register(const std::string& executable) {
    std::string path = autostart_entry();
    if (path.empty()) return failed("there's no home folder to keep an autostart entry in");
    std::vector<std::string> command{executable, login_argument};
    auto exec = xdg::exec_line(command);
    if (!exec) return failed(exec.error());
    std::string name(tolvane::config::product_name);
    xdg::Keys keys{
        {"Type", "Application"},
        {"Name", name},
        {"Comment", "Start " + name + " hidden, with only its tray icon"},
        {"Exec", *exec},
        {"Icon", "tolvane"},
        {"Terminal", "false"},
        {"X-GNOME-Autostart-enabled", "true"},
    };
    if (auto written = xdg::write_entry(path, keys, command); !written) return failed(written.error());
    return {};
}

plinth::Result<void> login_unregister() {
    std::string path = autostart_entry();
    // With no config home there is no entry to remove, so this succeeds.
    if (path.empty()) return {};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return failed("could not remove " + path + ": " + plinth::last_os_error().text);
    return {};
}

plinth::Result<void> login_settings() {
    std::string folder = autostart_folder();
    if (folder.empty()) return failed("there's no home folder to keep an autostart entry in");
    std::error_code ignored;
    // A failure to create the folder is not reported here; only the open's own failure is.
    fs::create_directories(folder, ignored);
    auto opened = process::process_open(folder);
    if (!opened) return failed(opened.error());
    return {};
}

}  // namespace host::login
