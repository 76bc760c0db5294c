/*
 * Lays out real folders under a fresh root and drives locate, program_location and resource_folder
 * through a Platform. In that Platform, the executable lambda returns a chosen path, and home and
 * data home sit under the root. Every Tree test collects log lines through the fixture, and most
 * check that none were written. The record's JSON form and lossy_text are tested on their own.
 */
#include "paths.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

using namespace host;

namespace fs = std::filesystem;

namespace {

class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown removes this whole root, so each test starts from an empty tree.
        root = testing_support::fresh_folder("paths");
    }
    void TearDown() override { fs::remove_all(root); }

    // An executable file at `relative`, with the folders around it.
    fs::path program(const std::string& relative) {
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The content only makes the file exist; nothing runs it.
        std::ofstream(path) << "#!/bin/sh\n";
        return path;
    }

    paths::Platform platform_for(const fs::path& executable) {
        // The fields go in order: executable, home, data_home, identifier, product_name. So
        // installed data lands at home/.local/share/example.tolvane.tolvane, and the settings file
        // is tolvane.toml.
        return paths::Platform{[executable]() -> plinth::Result<fs::path> { return executable; }, root / "home",
                               root / "home" / ".local" / "share", "example.tolvane.tolvane", "tolvane"};
    }

    paths::Paths locate(const paths::Platform& platform) {
        // Each line locate logs is appended to the fixture's log for later checks.
        return paths::locate(platform, [this](const std::string& line) { log.push_back(line); });
    }

    fs::path root;
    std::vector<std::string> log;
};

TEST_F(Tree, LocationFollowsTheBundleRuleExactly) {
    struct Case {
        const char* executable;
        const char* location;  // relative to the tree
    };
    // Only the exact spelling X.app/Contents/MacOS, with a name before ".app", climbs out of the
    // bundle to the folder holding it. Each case that differs in letter case, or has a bare
    // ".app", stays in the executable's own folder.
    const Case cases[] = {
        {"Applications/Tolvane.app/Contents/MacOS/tolvane", "Applications"},
        {"Applications/Tolvane.APP/Contents/MacOS/tolvane", "Applications/Tolvane.APP/Contents/MacOS"},
        {"Applications/Tolvane.App/Contents/MacOS/tolvane", "Applications/Tolvane.App/Contents/MacOS"},
        {"Applications/Tolvane.app/Contents/macos/tolvane", "Applications/Tolvane.app/Contents/macos"},
        {"Applications/Tolvane.app/contents/MacOS/tolvane", "Applications/Tolvane.app/contents/MacOS"},
        {"Applications/.app/Contents/MacOS/tolvane", "Applications/.app/Contents/MacOS"},
        {"opt/tolvane/tolvane", "opt/tolvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        auto platform = platform_for(program(c.executable));
        auto location = paths::program_location(platform);
        ASSERT_TRUE(location.ok()) << location.error();
        EXPECT_EQ(*location, root / c.location);
        // locate must agree with program_location, checked through the record's text.
        EXPECT_EQ(locate(platform).location, (root / c.location).string());
    }
    // No case, including the ordinary folder, may log a problem.
    EXPECT_TRUE(log.empty());
}

TEST_F(Tree, InstalledCopyKeepsItsDataInTheUsersDataFolder) {
    fs::path executable = program("opt/tolvane/tolvane");
    auto found = locate(platform_for(executable));

    // The identifier names the folder under the data home.
    fs::path data = root / "home/.local/share/example.tolvane.tolvane";
    EXPECT_EQ(found.mode, "installed");
    EXPECT_EQ(found.location, (root / "opt/tolvane").string());
    EXPECT_EQ(found.executable, executable.string());
    EXPECT_EQ(found.installer, "/opt/tolvane");
    EXPECT_EQ(found.home, (root / "home").string());
    EXPECT_EQ(found.data, data.string());
    EXPECT_EQ(found.settings, (data / "tolvane.toml").string());
    EXPECT_EQ(found.state, (data / "state").string());
    // The data folder is created, but state is only named, never made.
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(data / "state"));
    EXPECT_TRUE(log.empty());
}

TEST_F(Tree, PortableOnlyWithARegularSettingsFileBesideTheProgram) {
    struct Case {
        const char* name;
        void (*lay_out)(const fs::path& portable);
        const char* mode;
    };
    // The cases cover a settings file, a link to one, a folder with the settings file's name, an
    // empty portable folder and a dangling link. Only the first two are regular files once links
    // are followed.
    const Case cases[] = {
        {"settings file", [](const fs::path& p) { fs::create_directories(p); std::ofstream(p / "tolvane.toml"); },
         "portable"},
        {"link to a settings file",
         [](const fs::path& p) {
             fs::create_directories(p);
             std::ofstream(p / "real.toml");
             fs::create_symlink(p / "real.toml", p / "tolvane.toml");
         },
         "portable"},
        {"folder named like the settings file",
         [](const fs::path& p) { fs::create_directories(p / "tolvane.toml"); }, "installed"},
        {"empty portable folder", [](const fs::path& p) { fs::create_directories(p); }, "installed"},
        {"dangling link", [](const fs::path& p) {
             fs::create_directories(p);
             fs::create_symlink(p / "gone.toml", p / "tolvane.toml");
         }, "installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are cleared each round, so a data folder created by an earlier installed case
        // cannot satisfy the check below.
        fs::remove_all(root / "app");
        fs::remove_all(root / "home");
        fs::path executable = program("app/tolvane");
        c.lay_out(root / "app/portable");

        auto found = locate(platform_for(executable));
        EXPECT_EQ(found.mode, c.mode);
        // Portable data is the portable folder itself; installed data is the per-user folder.
        fs::path data = found.mode == "portable" ? root / "app/portable" : root / "home/.local/share/example.tolvane.tolvane";
        EXPECT_EQ(found.data, data.string());
        EXPECT_EQ(found.settings, (data / "tolvane.toml").string());
        // A portable copy creates nothing in the user's data folder.
        EXPECT_EQ(fs::exists(root / "home/.local/share"), found.mode == "installed");
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(Tree, ADataFolderThatCannotBeCreatedStillFillsTheFields) {
    fs::create_directories(root / "home");
    // A plain file named .local makes create_directories fail with "Not a directory", error 20 in
    // the logged text.
    std::ofstream(root / "home/.local");  // a file where a folder must go
    auto found = locate(platform_for(program("opt/tolvane/tolvane")));

    fs::path data = root / "home/.local/share/example.tolvane.tolvane";
    EXPECT_EQ(found.mode, "installed");
    EXPECT_EQ(found.data, data.string());
    EXPECT_EQ(found.settings, (data / "tolvane.toml").string());
    EXPECT_EQ(found.state, (data / "state").string());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "could not create the data folder: Not a directory (os error 20)");
}

TEST_F(Tree, FailuresLeaveEmptyFieldsAndOneLogLine) {
    auto no_executable = platform_for(root / "unused");
    // os_error(2) reaches the log as "No such file or directory (os error 2)", behind locate's
    // prefix.
    no_executable.executable = []() -> plinth::Result<fs::path> { return plinth::os_error(2); };
    auto found = locate(no_executable);
    EXPECT_EQ(found.executable, "");
    EXPECT_EQ(found.installer, "/opt/tolvane");
    EXPECT_EQ(found.home, (root / "home").string());
    // All five fields that depend on the location stay empty.
    for (auto* field : {&found.mode, &found.location, &found.data, &found.settings, &found.state})
        EXPECT_EQ(*field, "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "could not find the program's own path: No such file or directory (os error 2)");

    log.clear();
    // A bare relative name has no parent, so program_location fails before any mode is chosen.
    auto no_folder = platform_for("tolvane");
    EXPECT_EQ(locate(no_folder).location, "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "the program's path has no folder");

    log.clear();
    auto no_data = platform_for(program("opt/tolvane/tolvane"));
    no_data.home = std::nullopt;
    // Without a data home, the installed branch stops after setting mode and location.
    no_data.data_home = plinth::fail("no home folder to hold .local/share");
    found = locate(no_data);
    EXPECT_EQ(found.mode, "installed");
    EXPECT_EQ(found.location, (root / "opt/tolvane").string());
    EXPECT_EQ(found.home, "");
    EXPECT_EQ(found.data, "");
    EXPECT_EQ(found.settings, "");
    EXPECT_EQ(found.state, "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "the platform gave no data folder: no home folder to hold .local/share");
}

TEST(PathsRecord, IsWrittenAsEightKeysInFieldOrder) {
    // Aggregate initialization fills the eight fields in declaration order, which is also the key
    // order expected below.
    paths::Paths record{"installed", "/l", "/l/tolvane", "/opt/tolvane", "/h", "/d", "/d/tolvane.toml", "/d/state"};
    nlohmann::ordered_json json = record;
    EXPECT_EQ(json.dump(),
              R"({"mode":"installed","location":"/l","executable":"/l/tolvane","installer":"/opt/tolvane",)"
              R"("home":"/h","data":"/d","settings":"/d/tolvane.toml","state":"/d/state"})");
}

TEST(LossyText, ReplacesEachBrokenSequenceWithOneReplacementCharacter) {
    // Valid sequences pass unchanged, while the overlong and surrogate cases give one mark per
    // byte. A sequence cut short gives a single mark in all.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/zoë", "/home/zoë"},
        {"/a\xff" "b", "/a\xEF\xBF\xBD" "b"},
        {"/a\xC3", "/a\xEF\xBF\xBD"},                           // cut short at the end
        {"/\xE2\x82" "x", "/\xEF\xBF\xBD" "x"},                 // one mark for the broken start
        {"/\xC0\xAF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong form
        {"/\xED\xA0\x80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"/\xF0\x9F\x98\x80", "/\xF0\x9F\x98\x80"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(paths::lossy_text(bytes), text) << bytes;
}

TEST_F(Tree, TheResourceFolderKeepsTheBytesOfANameThatIsNotUtf8) {
    // The folder name holds bytes that are not valid UTF-8.
    fs::path executable = program("opt/install\xff\xfe/tolvane");
    auto platform = platform_for(executable);
    auto folder = paths::resource_folder(platform);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder->string(), (root / "opt/install\xff\xfe").string());
    EXPECT_TRUE(fs::is_directory(*folder));
    // The record's text stands in for the bytes and names no folder on disk.
    EXPECT_FALSE(fs::exists(fs::path(locate(platform).executable).parent_path()));

    auto unknown = platform;
    // Without an executable path, resource_folder fails too.
    unknown.executable = []() -> plinth::Result<fs::path> { return plinth::os_error(2); };
    EXPECT_FALSE(paths::resource_folder(unknown).ok());
}

}  // namespace
