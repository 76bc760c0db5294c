#include "base.hpp"
#include "entry.hpp"
#include "tool.hpp"

#include <paths/paths.hpp>
#include <testing/testing.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace host;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

fs::path program_in(const fs::path& folder, const std::string& name) {
    fs::path path = folder / name;
    write(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Sets an environment variable for one test and puts back what was there.
class Variable {
public:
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
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Entry, AnArgumentWrittenIntoExecReadsBackUnchanged) {
    const std::string cases[] = {
        "/opt/tolvane/tolvane", "/home/ana/My Apps/tolvane", "/tmp/it's \"quoted\"", "/tmp/back\\slash",
        "/tmp/100%/tolvane",    "/tmp/$HOME/`id`/x;y|z",      "",
    };
    for (const auto& argument : cases) {
        auto written = xdg::exec_argument(argument);
        ASSERT_TRUE(written.ok()) << argument;
        // Through the file's string escaping first, as a reader takes it.
        auto entry = xdg::read_entry("[Desktop Entry]\nExec=" + *written + " --login %U\n");
        ASSERT_TRUE(entry.has_value());
        auto words = xdg::split_exec(entry->at("Exec"));
        ASSERT_TRUE(words.has_value()) << *written;
        EXPECT_EQ(*words, (std::vector<std::string>{argument, "--login"})) << *written;
    }
    EXPECT_EQ(*xdg::exec_argument("/opt/tolvane/tolvane"), "/opt/tolvane/tolvane");
    EXPECT_FALSE(xdg::exec_argument("/tmp/two\nlines").ok());
    EXPECT_FALSE(xdg::exec_argument("/tmp/tab\there").ok());
}

TEST(Entry, ReadsOnlyTheMainGroupAndSurvivesMalformedText) {
    auto entry = xdg::read_entry(
        "# a comment\n[Other]\nExec=wrong\n[Desktop Entry]\nName=x\nExec=first\nExec=second\nno equals sign\n"
        "Comment=a\\sb\\\\c\n[Desktop Action new]\nExec=action\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->at("Exec"), "first");
    EXPECT_EQ(entry->at("Comment"), "a b\\c");
    EXPECT_FALSE(xdg::read_entry("").has_value());
    EXPECT_FALSE(xdg::read_entry("\x7f\x45LF\x02\x01\x01 binary\n[Desktop Entry").has_value());
    EXPECT_FALSE(xdg::split_exec("\"unterminated").has_value());
    EXPECT_FALSE(xdg::split_exec("%U %f").has_value());
}

TEST(Entry, NamesTheProgramAnEntryRunsOnlyWhenItIsThere) {
    auto folder = testing_support::fresh_folder("xdg-program");
    auto bin = folder / "bin";
    fs::path client = program_in(bin, "client");
    fs::create_symlink(client, folder / "link");
    std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct Case {
        std::string exec;
        std::optional<std::string> program;
    };
    const Case cases[] = {
        {"client %U", client.string()},
        {"\"" + client.string() + "\" --flag %u", client.string()},
        {(folder / "link").string(), client.string()},
        {"gone-client %U", std::nullopt},
        {(folder / "gone").string(), std::nullopt},
        {"bin/client", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xdg::program_of({{"Exec", c.exec}}), c.program) << c.exec;
    EXPECT_EQ(xdg::program_of({{"Exec", "client"}, {"Hidden", "true"}}), std::nullopt);
    EXPECT_EQ(xdg::program_of({{"Name", "no exec"}}), std::nullopt);
    ::setenv("PATH", path.c_str(), 1);
}

TEST(Entry, FindsADesktopFileIdInTheFirstFolderThatHasIt) {
    auto folder = testing_support::fresh_folder("xdg-find");
    write(folder / "user/tolvane.desktop", "");
    write(folder / "system/tolvane.desktop", "");
    write(folder / "system/kde4/okular.desktop", "");
    fs::create_directories(folder / "system/dir.desktop");
    std::vector<std::string> folders{(folder / "user").string(), (folder / "system").string()};
    EXPECT_EQ(xdg::find_entry(folders, "tolvane.desktop"), (folder / "user/tolvane.desktop").string());
    EXPECT_EQ(xdg::find_entry(folders, "kde4-okular.desktop"), (folder / "system/kde4/okular.desktop").string());
    EXPECT_EQ(xdg::find_entry(folders, "dir.desktop"), std::nullopt);
    EXPECT_EQ(xdg::find_entry(folders, "../user/tolvane.desktop"), std::nullopt);
    EXPECT_EQ(xdg::find_entry(folders, ""), std::nullopt);
}

TEST(Base, TakesTheEnvironmentAndIgnoresRelativePaths) {
    ::setenv("HOME", "/home/ana", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::setenv("XDG_DATA_DIRS", "/a:relative:/b", 1);
    auto base = xdg::from_environment();
    EXPECT_EQ(base.data_home, "/home/ana/.local/share");
    EXPECT_EQ(base.config_home, "/cfg");
    EXPECT_EQ(base.data_dirs, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(xdg::data_folders(base, "mime"), (std::vector<std::string>{"/home/ana/.local/share/mime", "/a/mime", "/b/mime"}));
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(xdg::from_environment().data_dirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
}

TEST(Base, WithoutHomeTheFoldersFallBackOnThePasswordDatabaseAsThePathsModuleDoes) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->pw_dir[0], '/');
    const std::string own = user->pw_dir;
    Variable data("XDG_DATA_HOME", nullptr);
    Variable config("XDG_CONFIG_HOME", nullptr);
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "unset");
        Variable unset("HOME", home);
        auto base = xdg::from_environment();
        EXPECT_EQ(base.data_home, (fs::path(own) / ".local/share").string());
        EXPECT_EQ(base.config_home, (fs::path(own) / ".config").string());
        EXPECT_EQ(paths::home_folder(), fs::path(own));
        EXPECT_EQ(paths::this_platform().home, fs::path(own));
    }
}

TEST(Tool, AnswersOutputOrTheToolsOwnWordsWithinItsLimit) {
    auto said = xdg::run_tool("sh", {"-c", "echo out; echo first >&2; echo 'last words' >&2; exit 3"}, std::chrono::seconds(10));
    EXPECT_EQ(said.error(), "last words");
    EXPECT_EQ(xdg::run_tool("sh", {"-c", "exit 4"}, std::chrono::seconds(10)).error(), "sh ended with status 4");
    EXPECT_EQ(*xdg::run_tool("sh", {"-c", "printf 'a\\nb'"}, std::chrono::seconds(10)), "a\nb");
    auto start = std::chrono::steady_clock::now();
    // The child's own child holds the pipes too; it is ended with the group.
    auto slow = xdg::run_tool("sh", {"-c", "sleep 30 & sleep 30"}, std::chrono::seconds(1));
    EXPECT_EQ(slow.error(), "no answer from sh in 1 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(xdg::run_tool("/no/such/tool", {}, std::chrono::seconds(1)).ok());
}
