#include "autostart.hpp"

#include <testing/testing.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace host;
namespace fs = std::filesystem;

namespace {

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::fresh_folder("autostart");
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        program = folder / "my copy" / "tolvane";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_all);
        entry = folder / "config/autostart/tolvane.desktop";
    }

    void edit(const std::string& extra) {
        std::string text = testing_support::read_file(entry);
        std::ofstream(entry, std::ios::trunc) << text << extra;
    }

    fs::path folder, program, entry;
};

}  // namespace

TEST_F(Autostart, StatusFollowsTheEntryThroughItsLife) {
    EXPECT_EQ(login::autostart_entry(), entry.string());
    EXPECT_EQ(*login::login_status(), "notRegistered");
    ASSERT_TRUE(login::login_register(program.string()).ok());
    std::string text = testing_support::read_file(entry);
    EXPECT_NE(text.find("\nExec=\"" + program.string() + "\" --login\n"), std::string::npos) << text;
    EXPECT_EQ(*login::login_status(), "enabled");
    // Registering again leaves the same entry.
    ASSERT_TRUE(login::login_register(program.string()).ok());
    EXPECT_EQ(testing_support::read_file(entry), text);

    // The desktops' startup settings switch an entry off in one of two ways.
    edit("Hidden=true\n");
    EXPECT_EQ(*login::login_status(), "requiresApproval");
    std::string off = text;
    off.replace(off.find("X-GNOME-Autostart-enabled=true"), 30, "X-GNOME-Autostart-enabled=false");
    std::ofstream(entry, std::ios::trunc) << off;
    EXPECT_EQ(*login::login_status(), "requiresApproval");

    ASSERT_TRUE(login::login_unregister().ok());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(*login::login_status(), "notRegistered");
    EXPECT_TRUE(login::login_unregister().ok());
}

TEST_F(Autostart, AnEntryThatStartsNothingIsNotFoundAndAnUnreadableOneFails) {
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nExec=" << (folder / "gone").string() << " --login\n";
    EXPECT_EQ(*login::login_status(), "notFound");
    std::ofstream(entry, std::ios::trunc) << "\x01\x02 not a desktop entry";
    EXPECT_EQ(*login::login_status(), "notFound");
    fs::remove(entry);
    fs::create_directory(entry);
    auto status = login::login_status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "login: could not read " + entry.string());
}

TEST_F(Autostart, AFolderThatCannotBeMadeFailsWithTheSystemsWords) {
    fs::create_directories(folder / "config");
    std::ofstream(folder / "config/autostart") << "a file where the folder should be";
    auto registered = login::login_register(program.string());
    ASSERT_FALSE(registered.ok());
    EXPECT_EQ(registered.error().rfind("login: could not make " + (folder / "config/autostart").string() + ": ", 0), 0u)
        << registered.error();
}
