/*
 * Tests the autostart entry inside a fresh folder set as XDG_CONFIG_HOME, with a small shell
 * script as the program. The cases cover an entry's whole life, how other files at the entry's
 * name are judged and replaced, the system's error wording, and a path an entry cannot run.
 */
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
        // Each test points XDG_CONFIG_HOME into its own folder, so autostart_entry resolves there
        // and the user's own config is never touched.
        folder = testing_support::fresh_folder("autostart");
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // The space in "my copy" makes the written Exec line need quotes, which the expected file
        // text checks.
        program = make_program(folder / "my copy" / "tolvane");
        entry = folder / "config/autostart/tolvane.desktop";
    }

    static fs::path make_program(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        // owner_all makes the script executable for its owner.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    void put(const std::string& text) {
        fs::create_directories(entry.parent_path());
        // Truncating replaces any earlier content, so each case starts from exactly its own text.
        std::ofstream(entry, std::ios::trunc) << text;
    }

    std::string status() {
        auto answer = login::login_status(program.string());
        EXPECT_TRUE(answer.ok()) << answer.error();
        // A failed status is reported by EXPECT_TRUE and then read as "", which matches no
        // expected status.
        return answer.ok() ? *answer : "";
    }

    fs::path folder, program, entry;
};

}  // namespace

TEST_F(Autostart, StatusFollowsTheEntryThroughItsLife) {
    EXPECT_EQ(login::autostart_entry(), entry.string());
    EXPECT_EQ(status(), "notRegistered");
    ASSERT_TRUE(login::login_register(program.string()).ok());
    EXPECT_EQ(testing_support::read_file(entry),
              "[Desktop Entry]\nType=Application\nName=tolvane\nComment=Start tolvane hidden, with only its tray icon\n"
              "Exec=\"" + program.string() + "\" --login\nIcon=tolvane\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(status(), "enabled");
    // Another copy of the program finds no login start of its own there.
    auto other = make_program(folder / "other copy" / "tolvane");
    // The same name in another folder is a different file, so the entry written for the first copy
    // is notFound for this one.
    EXPECT_EQ(*login::login_status(other.string()), "notFound");

    ASSERT_TRUE(login::login_unregister().ok());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(status(), "notRegistered");
    // A second unregister with no entry left must still succeed.
    EXPECT_TRUE(login::login_unregister().ok());
}

// Whatever stands at the entry's name, registering leaves this program's login start and
// unregistering leaves nothing: the page's Yes and No.
TEST_F(Autostart, OnlyThisProgramStartedWithTheLoginArgumentCountsAndYesOrNoReplaceAnythingElse) {
    fs::create_directories(folder / "bin");
    // The link on PATH lets an Exec line name the program as plain "tolvane", which must count as
    // the same file.
    fs::create_symlink(program, folder / "bin/tolvane");
    std::string path = std::getenv("PATH");
    ::setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    const std::string quoted = "\"" + program.string() + "\"";
    const std::string head = "[Desktop Entry]\nType=Application\nName=tolvane\n";
    struct Case {
        const char* what;
        std::string text;
        const char* status;
    };
    const Case cases[] = {
        {"ours", head + "Exec=" + quoted + " --login\n", "enabled"},
        {"ours, through a link on PATH", head + "Exec=tolvane %U --login\n", "enabled"},
        {"ours, switched off in GNOME", head + "Exec=" + quoted + " --login\nX-GNOME-Autostart-enabled=false\n", "requiresApproval"},
        {"ours, hidden", head + "Exec=" + quoted + " --login\nHidden=true\n", "requiresApproval"},
        {"the menu entry copied by the desktop's startup settings", head + "Exec=" + quoted + " %U\nTryExec=" + quoted + "\n", "notFound"},
        {"the copied menu entry, hidden", head + "Exec=" + quoted + " %U\nHidden=true\n", "notFound"},
        {"another program's", head + "Exec=/bin/sh --login\n", "notFound"},
        {"the login argument glued to another", head + "Exec=" + quoted + " --login=yes\n", "notFound"},
        {"a program that is gone", head + "Exec=" + (folder / "gone").string() + " --login\n", "notFound"},
        {"not a desktop entry", "\x01\x02 not a desktop entry", "notFound"},
        {"an empty file", "", "notFound"},
    };
    // For each text: its status, then that unregister removes it whatever it was, then that
    // register overwrites it with an enabled entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.text);
        EXPECT_EQ(status(), c.status);
        ASSERT_TRUE(login::login_unregister().ok());
        EXPECT_EQ(status(), "notRegistered");

        put(c.text);
        ASSERT_TRUE(login::login_register(program.string()).ok());
        EXPECT_EQ(status(), "enabled");
    }
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(Autostart, FailuresKeepTheSystemsWords) {
    fs::create_directories(entry);
    auto status = login::login_status(program.string());
    // A folder at the entry's path passes lstat but cannot be read, and unlink fails on it. Both
    // messages carry the system's words and error number.
    EXPECT_EQ(status.error(), "login: could not read " + entry.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(login::login_unregister().error(), "login: could not remove " + entry.string() + ": Is a directory (os error 21)");
    fs::remove(entry);

    fs::remove_all(folder / "config");
    std::ofstream(folder / "config") << "a file where the folder should be";
    // A file in place of the config folder makes lstat fail with ENOTDIR, which reads as nothing
    // registered rather than a failure.
    EXPECT_EQ(*login::login_status(program.string()), "notRegistered");
    auto registered = login::login_register(program.string());
    EXPECT_EQ(registered.error(), "login: could not make " + (folder / "config/autostart").string() + ": Not a directory (os error 20)");
}

TEST_F(Autostart, AProgramTheDesktopCannotStartFromAnEntryIsRefusedWithoutWritingOne) {
    auto percent = make_program(folder / "100%" / "tolvane");
    auto registered = login::login_register(percent.string());
    // The refusal comes from xdg::exec_line before write_entry is reached, so no file is made.
    EXPECT_EQ(registered.error(), "login: a desktop entry can't run a path with \"%\" in it: " + percent.string());
    EXPECT_FALSE(fs::exists(entry));
}
