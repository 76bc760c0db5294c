/*
 * Checks the xdg layer against GLib itself: entries made by exec_line and write_entry are loaded
 * with GDesktopAppInfo and launched, and parse_entry and load_entry are run over texts that GLib
 * accepts or refuses. Program lookup, desktop file ID search, base folders from the environment
 * and run_tool's limit are each exercised in fresh temporary folders. Variable puts back each
 * environment change when its scope ends, so PATH, HOME and the XDG variables do not leak from one
 * test into the next.
 */
#include "base.hpp"
#include "entry.hpp"
#include "tool.hpp"
#include "write.hpp"

#include <paths/paths.hpp>
#include <testing/testing.hpp>

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <thread>
#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders and truncates, so a case can overwrite a file that an earlier case
// wrote.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

// Gives only the owner read, write and run permission, so GLib's lookup sees a program it can run;
// the default script does nothing and exits.
fs::path program_in(const fs::path& folder, const std::string& name, const std::string& script = "#!/bin/sh\n") {
    fs::path path = folder / name;
    write(path, script);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Sets an environment variable for one test and puts back what was there.
class Variable {
public:
    // A null value unsets the variable; the old value is copied into old_ first because the
    // pointer getenv returns may not survive the setenv that follows.
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~Variable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Held as the caller's pointer, so the name must outlive the Variable; every caller here
    // passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Keys for an application named tolvane that runs without a terminal; `exec` goes into the Exec
// key as given, already quoted.
xdg::Keys keys_running(const std::string& exec) {
    return {{"Type", "Application"}, {"Name", "tolvane"}, {"Exec", exec}, {"Terminal", "false"}};
}

}  // namespace

// For each awkward name, a real script is written, turned into Exec, written through write_entry,
// then loaded and launched by GLib; the script records its $0 and its arguments, which must come
// back as the path followed by "--login".
TEST(Entry, AWrittenEntryLoadsInGLibAndStartsItsOwnProgram) {
    auto folder = testing_support::fresh_folder("xdg-written");
    fs::path ran = folder / "ran";
    // Names the quoting and the key file's escaping must both carry through.
    const std::string names[] = {
        "tolvane", "My Apps/tolvane", "it's \"quoted\"/tolvane", "back\\slash/tolvane", "$HOME/`id`/x;y|z", " lead",
    };
    // Missing the session bus, GLib does not announce the launch and asks no one to start one.
    Variable no_bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str());
    // The names cover spaces, both quote kinds, a backslash, shell metacharacters with a variable
    // and a command substitution, and a leading space.
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Written aside and renamed, so the test never reads a file the redirection made but printf has not filled.
        fs::path program = program_in(folder / "programs", name,
                                      "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + ran.string() + ".part' && mv '" +
                                          ran.string() + ".part' '" + ran.string() + "'\n");
        std::vector<std::string> command{program.string(), "--login"};
        auto exec = xdg::exec_line(command);
        ASSERT_TRUE(exec.ok()) << exec.error();
        fs::path entry = folder / "entries/tolvane.desktop";
        auto written = xdg::write_entry(entry.string(), keys_running(*exec), command);
        ASSERT_TRUE(written.ok()) << written.error();

        // Loaded the way the desktop loads it; on a null the file's text is printed to show what
        // GLib refused.
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
        ASSERT_NE(info, nullptr) << testing_support::read_file(entry);
        // Cleared before each launch, so the marker read below can only come from this name's run.
        fs::remove(ran);
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(info);
        // The launch returns without waiting for the child, so the test polls for the marker for
        // up to ten seconds.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(ran) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(testing_support::read_file(ran), program.string() + "|--login|");
    }
    // A field code stays bare, while a path with a space is wrapped in double quotes.
    EXPECT_EQ(*xdg::exec_line({"/opt/tolvane/tolvane", "%U"}), "/opt/tolvane/tolvane %U");
    EXPECT_EQ(*xdg::exec_line({"/opt/my apps/tolvane", "--login"}), "\"/opt/my apps/tolvane\" --login");
}

// exec_line rejects words GLib would mangle, and write_entry refuses keys whose Exec GLib would
// not start as asked; in neither case does anything reach the disk.
TEST(Entry, WhatGLibCannotStartIsRefusedBeforeAnythingIsWritten) {
    auto folder = testing_support::fresh_folder("xdg-refused");
    fs::path entry = folder / "entries/tolvane.desktop";
    // GLib looks for "100%%" when it loads such a line and runs "100" plus whatever follows a lone "%".
    fs::path percent = program_in(folder / "100%", "tolvane");
    EXPECT_EQ(xdg::exec_line({percent.string(), "--login"}).error(),
              "a desktop entry can't run a path with \"%\" in it: " + percent.string());
    EXPECT_EQ(xdg::exec_line({"/tmp/two\nlines"}).error(), "a control character can't stand in a desktop entry's Exec line");
    // A tab is below 0x20, so it counts as a control character too.
    EXPECT_FALSE(xdg::exec_line({"/tmp/tab\there"}).ok());

    // An Exec that does not run what was asked, or a program that is not there, writes nothing.
    fs::path program = program_in(folder, "tolvane");
    // The keys run --other while the command asks for --login, so the reloaded command differs and
    // the comparison fails.
    auto other = xdg::write_entry(entry.string(), keys_running(program.string() + " --other"), {program.string(), "--login"});
    EXPECT_EQ(other.error(), "the entry for " + entry.string() + " would run " + program.string() + " --other instead of " +
                                 program.string() + " --login");
    auto gone = (folder / "gone").string();
    // The program does not exist, so parse_entry returns none and the "would not load" message is
    // used.
    auto missing = xdg::write_entry(entry.string(), keys_running(gone), {gone});
    EXPECT_EQ(missing.error(), "the desktop would not load the entry for " + entry.string() + ": it can't start " + gone);
    // Even the entries folder is absent, which shows both refusals happened before write_file
    // could make it.
    EXPECT_FALSE(fs::exists(entry.parent_path()));
}

TEST(Entry, ReadsAnEntryAsGLibLoadsIt) {
    auto folder = testing_support::fresh_folder("xdg-read");
    fs::path program = program_in(folder, "client");
    const std::string exec = "Exec=\"" + program.string() + "\" --flag %U\n";
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> command;  // none: GLib does not load it
        bool hidden = false;
        bool autostart_enabled = true;
    };
    // The first three cases load with their flags, the first also showing that a comment and a
    // later action group are ignored; an entry without Exec loads with an empty command; the
    // remaining cases fail to load: another group comes first, the Type is wrong, the program is
    // missing, a quote is unterminated, a line has no equals sign, the text is no key file at all,
    // or it is empty.
    const Case cases[] = {
        {"# a comment\n[Desktop Entry]\nType=Application\nName=x\n" + exec + "\n[Desktop Action new]\nExec=action\n",
         std::vector<std::string>{program.string(), "--flag", "%U"}},
        {"[Desktop Entry]\nType=Application\nName=x\n" + exec + "Hidden=true\n",
         std::vector<std::string>{program.string(), "--flag", "%U"}, true},
        {"[Desktop Entry]\nType=Application\nName=x\n" + exec + "X-GNOME-Autostart-enabled=false\n",
         std::vector<std::string>{program.string(), "--flag", "%U"}, false, false},
        {"[Desktop Entry]\nType=Application\nName=no exec\n", std::vector<std::string>{}},
        {"[Other]\nName=x\n[Desktop Entry]\nType=Application\nName=x\n" + exec, std::nullopt},
        {"[Desktop Entry]\nType=Link\nName=x\n" + exec, std::nullopt},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=" + (folder / "gone").string() + "\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nName=x\nExec=\"unterminated\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nName=x\n" + exec + "no equals sign\n", std::nullopt},
        {"\x7f\x45LF\x02\x01\x01 binary\n[Desktop Entry", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto entry = xdg::parse_entry(c.text);
        // Whether it loads must match first; the fields are only compared for entries that load.
        ASSERT_EQ(entry.has_value(), c.command.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->command, *c.command);
        EXPECT_EQ(entry->hidden, c.hidden);
        EXPECT_EQ(entry->autostart_enabled, c.autostart_enabled);
    }

    // The first case, read back from disk, must load the same way parse_entry took it.
    write(folder / "entry.desktop", cases[0].text);
    auto loaded = xdg::load_entry((folder / "entry.desktop").string());
    ASSERT_TRUE(loaded.ok());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->command.front(), program.string());
    // A folder can be opened but not read as a file, and the system's error text comes back
    // unchanged.
    EXPECT_EQ(xdg::load_entry(folder.string()).error(), "Is a directory (os error 21)");
}

TEST(Entry, NamesTheProgramACommandRunsOnlyWhenItIsThere) {
    auto folder = testing_support::fresh_folder("xdg-program");
    auto bin = folder / "bin";
    fs::path client = program_in(bin, "client");
    fs::create_symlink(client, folder / "link");
    // bin goes in front of PATH, so the bare name "client" is found there first.
    Variable path("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str());
    struct Case {
        std::vector<std::string> command;
        std::optional<std::string> program;
    };
    // A bare name is found through PATH, an absolute path ignores any arguments after it, and a
    // link resolves to its target; a missing bare name, a missing path, a relative path with a
    // folder, a folder and an empty command all give none.
    const Case cases[] = {
        {{"client", "%U"}, client.string()},
        {{client.string(), "--flag", "%u"}, client.string()},
        {{(folder / "link").string()}, client.string()},
        {{"gone-client", "%U"}, std::nullopt},
        {{(folder / "gone").string()}, std::nullopt},
        {{"bin/client"}, std::nullopt},
        {{bin.string()}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xdg::program_of(c.command), c.program) << testing::PrintToString(c.command);
}

TEST(Entry, FindsADesktopFileIdInTheFirstFolderThatHasIt) {
    auto folder = testing_support::fresh_folder("xdg-find");
    write(folder / "user/tolvane.desktop", "");
    write(folder / "system/tolvane.desktop", "");
    write(folder / "system/kde4/okular.desktop", "");
    // A folder named like a desktop file does not count as an entry.
    fs::create_directories(folder / "system/dir.desktop");
    std::vector<std::string> folders{(folder / "user").string(), (folder / "system").string()};
    // The file exists in both folders; the first folder in the list wins.
    EXPECT_EQ(xdg::find_entry(folders, "tolvane.desktop"), (folder / "user/tolvane.desktop").string());
    // The kde4- prefix is looked up as the kde4 subfolder of a folder, here found in the second
    // one.
    EXPECT_EQ(xdg::find_entry(folders, "kde4-okular.desktop"), (folder / "system/kde4/okular.desktop").string());
    EXPECT_EQ(xdg::find_entry(folders, "dir.desktop"), std::nullopt);
    // An ID that climbs out with ".." is refused even though the file it names exists.
    EXPECT_EQ(xdg::find_entry(folders, "../user/tolvane.desktop"), std::nullopt);
    EXPECT_EQ(xdg::find_entry(folders, ""), std::nullopt);
}

TEST(Write, AFolderThatCannotBeMadeFailsWithTheSystemsWords) {
    auto folder = testing_support::fresh_folder("xdg-write");
    write(folder / "config", "a file where a folder should be");
    // config is a regular file, so making config/autostart under it fails.
    auto written = xdg::write_file((folder / "config/autostart/tolvane.desktop").string(), "text");
    EXPECT_EQ(written.error(), "could not make " + (folder / "config/autostart").string() + ": Not a directory (os error 20)");
}

TEST(Base, TakesTheEnvironmentAndIgnoresRelativePaths) {
    Variable home("HOME", "/home/ana");
    // The relative XDG_DATA_HOME is ignored and the HOME default is used, just as the relative
    // entry in XDG_DATA_DIRS is dropped.
    Variable data("XDG_DATA_HOME", "relative/data");
    Variable config("XDG_CONFIG_HOME", "/cfg");
    Variable dirs("XDG_DATA_DIRS", "/a:relative:/b");
    auto base = xdg::from_environment();
    EXPECT_EQ(base.data_home, "/home/ana/.local/share");
    EXPECT_EQ(base.config_home, "/cfg");
    EXPECT_EQ(base.data_dirs, (std::vector<std::string>{"/a", "/b"}));
    // The home folder comes first, then each data dir in order, each with the subfolder appended.
    EXPECT_EQ(xdg::data_folders(base, "mime"), (std::vector<std::string>{"/home/ana/.local/share/mime", "/a/mime", "/b/mime"}));
    ::unsetenv("XDG_DATA_DIRS");
    // Unset directly, since dirs puts the old value back when the test ends; without the variable
    // the two standard defaults apply.
    EXPECT_EQ(xdg::from_environment().data_dirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

TEST(Base, WithoutHomeTheFoldersFallBackOnThePasswordDatabaseAsThePathsModuleDoes) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->pw_dir[0], '/');
    const std::string own = user->pw_dir;
    Variable data("XDG_DATA_HOME", nullptr);
    Variable config("XDG_CONFIG_HOME", nullptr);
    // An unset HOME, an empty one and a relative one are all treated as having no home.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "unset");
        Variable unset("HOME", home);
        auto base = xdg::from_environment();
        EXPECT_EQ(base.data_home, (fs::path(own) / ".local/share").string());
        EXPECT_EQ(base.config_home, (fs::path(own) / ".config").string());
        // The paths module must fall back to the same folder, so both agree on where home is.
        EXPECT_EQ(paths::home_folder(), fs::path(own));
        EXPECT_EQ(paths::this_platform().home, fs::path(own));
    }
}

TEST(Tool, AnswersOutputOrTheToolsOwnWordsWithinItsLimit) {
    // Only the last line of the error stream is used; the standard output and earlier error lines
    // are dropped.
    auto said = xdg::run_tool("sh", {"-c", "echo out; echo first >&2; echo 'last words' >&2; exit 3"}, std::chrono::seconds(10));
    EXPECT_EQ(said.error(), "last words");
    EXPECT_EQ(xdg::run_tool("sh", {"-c", "exit 4"}, std::chrono::seconds(10)).error(), "sh ended with status 4");
    // Output comes back exactly as written, with no newline added.
    EXPECT_EQ(*xdg::run_tool("sh", {"-c", "printf 'a\\nb'"}, std::chrono::seconds(10)), "a\nb");
    auto start = std::chrono::steady_clock::now();
    // The child's own child holds the pipes too; it is ended with the group.
    auto slow = xdg::run_tool("sh", {"-c", "sleep 30 & sleep 30"}, std::chrono::seconds(1));
    EXPECT_EQ(slow.error(), "no answer from sh in 1 seconds");
    // Finishing well inside the sleep's thirty seconds shows the read stopped at the deadline and
    // the kill and reap returned promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A program that cannot be started fails at spawn, before any reading.
    EXPECT_FALSE(xdg::run_tool("/no/such/tool", {}, std::chrono::seconds(1)).ok());
}
