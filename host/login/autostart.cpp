#include "autostart.hpp"

#include "login.hpp"

#include <process/commands.hpp>
#include <xdg/base.hpp>
#include <xdg/entry.hpp>
#include <xdg/write.hpp>

#include <tolvane/config.hpp>

#include <cerrno>
#include <unistd.h>
#include <filesystem>

namespace host::login {

namespace fs = std::filesystem;

namespace {

plinth::Error failed(const std::string& why) { return plinth::fail("login: " + why); }

std::string autostart_folder() {
    std::string config = xdg::from_environment().config_home;
    return config.empty() ? "" : config + "/autostart";
}

}  // namespace

std::string autostart_entry() {
    std::string folder = autostart_folder();
    return folder.empty() ? "" : folder + "/" + std::string(tolvane::config::product_name) + ".desktop";
}

plinth::Result<std::string> login_status() {
    std::string path = autostart_entry();
    if (path.empty()) return failed("there's no home folder to keep an autostart entry in");
    std::error_code ignored;
    if (!fs::exists(fs::status(path, ignored))) return std::string("notRegistered");
    auto loaded = xdg::load_entry(path);
    if (!loaded) return failed("could not read " + path);
    if (!*loaded) return std::string("notFound");
    const auto& entry = **loaded;
    auto value = [&](const char* key) {
        auto found = entry.find(key);
        return found == entry.end() ? std::string() : found->second;
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false") return std::string("requiresApproval");
    if (!xdg::program_of(entry)) return std::string("notFound");
    return std::string("enabled");
}

plinth::Result<void> login_register(const std::string& executable) {
    std::string path = autostart_entry();
    if (path.empty()) return failed("there's no home folder to keep an autostart entry in");
    auto exec = xdg::exec_argument(executable);
    if (!exec) return failed(exec.error());
    std::string name(tolvane::config::product_name);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nComment=Start " + name +
                       " hidden, with only its tray icon\nExec=" + *exec + " " + login_argument +
                       "\nIcon=tolvane\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    if (auto written = xdg::write_file(path, text); !written) return failed(written.error());
    return {};
}

plinth::Result<void> login_unregister() {
    std::string path = autostart_entry();
    if (path.empty()) return {};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return failed("could not remove " + path + ": " + plinth::last_os_error().text);
    return {};
}

plinth::Result<void> login_settings() {
    std::string folder = autostart_folder();
    if (folder.empty()) return failed("there's no home folder to keep an autostart entry in");
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    auto opened = process::process_open(folder);
    if (!opened) return failed(opened.error());
    return {};
}

}  // namespace host::login
