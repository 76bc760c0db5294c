// With the desktop's real tools (xdg-mime, update-mime-database) on temporary XDG folders.
#include "launch.hpp"

#include <testing/testing.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace host;
namespace fs = std::filesystem;

namespace {

// The four kinds the program's entry declares: two extensions and two schemes.
const char* const kinds[] = {".torrent", ".tolvane", "magnet", "tolvane"};

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << text;
}

// A shell script the owner may execute, which is enough to pass claim's executable check.
fs::path program_at(const fs::path& path) {
    write(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// opens reports the resolved path of the entry's program, so expected values go through realpath
// too; a path that can't be resolved gives an empty string.
std::string real(const fs::path& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : "";
}

class Launch : public ::testing::Test {
protected:
    // Every XDG folder points into the fresh folder, so the real desktop tools only see and write
    // test files. The desktop variables are cleared so the unprefixed lists are the ones read.
    void SetUp() override {
        folder = testing_support::fresh_folder("launch");
        ::setenv("HOME", (folder / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder / "system").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("KDE_SESSION_VERSION");
        fs::create_directories(folder / "system");
        // A copy somewhere in the home folder, with a space in its path.
        app = program_at(folder / "home/my copy/tolvane").string();
        // The app lives outside installer, so it gets the hashed entry ID and NoDisplay.
        installer = (folder / "opt/tolvane").string();
        mimeapps = folder / "home/.config/mimeapps.list";
    }

    void TearDown() override {
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("KDE_SESSION_VERSION");
    }

    std::optional<std::string> opens(const std::string& kind) {
        auto answer = launch::opens(kind);
        EXPECT_TRUE(answer.ok()) << kind << ": " << answer.error();
        // A failed answer records a test failure and then reads as no opener.
        return answer.ok() ? *answer : std::nullopt;
    }

    fs::path folder, mimeapps;
    std::string app, installer;
};

}  // namespace

// Runs the whole claim cycle under each desktop setting that changes how xdg-mime reads and writes
// defaults.
TEST_F(Launch, ClaimsEachKindOnEachDesktopAndClaimingAgainChangesNothing) {
    struct Desktop {
        const char* current;
        const char* kde_version;
    };
    // xdg-mime reads a bare window manager's lists, a desktop's own list first (GNOME, Xfce, Cinnamon
    // alike), or asks KDE's trader where it runs.
    const Desktop desktops[] = {{nullptr, nullptr}, {"GNOME", nullptr}, {"KDE", "5"}};
    for (const auto& desktop : desktops) {
        SCOPED_TRACE(desktop.current ? desktop.current : "a bare window manager");
        // Each desktop starts from empty user config and data, so nothing claimed under the
        // previous one carries over.
        fs::remove_all(folder / "home/.config");
        fs::remove_all(folder / "home/.local");
        if (desktop.current) ::setenv("XDG_CURRENT_DESKTOP", desktop.current, 1);
        if (desktop.kde_version) ::setenv("KDE_SESSION_VERSION", desktop.kde_version, 1);

        // Before any claim, the fresh folders name no default for any kind.
        for (const char* kind : kinds) EXPECT_EQ(opens(kind), std::nullopt) << kind;
        for (const char* kind : kinds) {
            auto claimed = launch::claim(kind, app, installer);
            ASSERT_TRUE(claimed.ok()) << kind << ": " << claimed.error();
        }
        for (const char* kind : kinds) EXPECT_EQ(opens(kind), real(app)) << kind;

        fs::path entry = folder / "home/.local/share/applications" / launch::entry_id(app, installer);
        std::string written = testing_support::read_file(entry);
        // The program path holds a space, so the Exec line is expected with the path quoted.
        EXPECT_NE(written.find("\nExec=\"" + app + "\" %U\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nNoDisplay=true\n"), std::string::npos) << written;
        fs::path type = folder / "home/.local/share/mime/packages/tolvane.xml";
        EXPECT_TRUE(fs::exists(folder / "home/.local/share/mime/mime.cache"));
        std::string list = testing_support::read_file(mimeapps);
        // Contents and the type file's modification time are kept, to show that a second round of
        // claims rewrites nothing.
        auto type_time = fs::last_write_time(type);
        for (const char* kind : kinds) ASSERT_TRUE(launch::claim(kind, app, installer).ok()) << kind;
        EXPECT_EQ(testing_support::read_file(mimeapps), list);
        EXPECT_EQ(testing_support::read_file(entry), written);
        EXPECT_EQ(fs::last_write_time(type), type_time);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("KDE_SESSION_VERSION");
    }
}

TEST_F(Launch, AnotherProgramStaysReportedAndTheUsersOtherLinesSurvive) {
    fs::path other = program_at(folder / "bin/other-client");
    // other-client must be found on PATH for the entry's bare command name to resolve to a
    // program.
    std::string path = std::getenv("PATH");
    ::setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    // The other program's entry sits in the user's applications folder and runs it by bare name.
    write(folder / "home/.local/share/applications/other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=other-client %U\n");
    const std::string before =
        "# the user's own\n[Default Applications]\ntext/plain=vim.desktop\nx-scheme-handler/magnet=other.desktop\n"
        "application/pdf=evince.desktop;\n\n[Added Associations]\nx-scheme-handler/magnet=other.desktop;\n";
    write(mimeapps, before);

    // The user's own magnet default is reported both before and after claiming a different kind.
    EXPECT_EQ(opens("magnet"), other.string());
    ASSERT_TRUE(launch::claim(".torrent", app, installer).ok());
    EXPECT_EQ(opens("magnet"), other.string());
    EXPECT_EQ(opens(".torrent"), real(app));
    std::string after = testing_support::read_file(mimeapps);
    std::string id = launch::entry_id(app, installer);
    // The new default is appended to the end of [Default Applications], while the comment, the
    // other lines and [Added Associations] stay byte for byte.
    EXPECT_EQ(after,
              "# the user's own\n[Default Applications]\ntext/plain=vim.desktop\nx-scheme-handler/magnet=other.desktop\n"
              "application/pdf=evince.desktop;\napplication/x-bittorrent=" + id +
                  "\n\n[Added Associations]\nx-scheme-handler/magnet=other.desktop;\n");

    // Claiming magnet replaces that one line in its place.
    ASSERT_TRUE(launch::claim("magnet", app, installer).ok());
    EXPECT_EQ(opens("magnet"), real(app));
    EXPECT_NE(testing_support::read_file(mimeapps).find("\nx-scheme-handler/magnet=" + id + "\napplication/pdf="), std::string::npos);
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(Launch, TheInstalledCopyUsesThePackagesEntryOrWritesOneThatShows) {
    // The program sits directly in installer, so its ID is tolvane.desktop, and with no entry
    // present one is written without NoDisplay.
    std::string installed = program_at(folder / "opt/tolvane/tolvane").string();
    ASSERT_TRUE(launch::claim("magnet", installed, installer).ok());
    fs::path own = folder / "home/.local/share/applications/tolvane.desktop";
    std::string written = testing_support::read_file(own);
    EXPECT_EQ(written.find("NoDisplay"), std::string::npos) << written;
    EXPECT_EQ(opens("magnet"), real(installed));
    // The entry declares .torrent too, but no list names it the default: GIO would not open a torrent
    // with it, so it is not the opener yet.
    EXPECT_EQ(opens(".torrent"), std::nullopt);

    // With the package's visible entry for the same program in the system folder, claim reuses it
    // and writes no user entry.
    fs::remove(own);
    write(folder / "system/applications/tolvane.desktop", "[Desktop Entry]\nType=Application\nName=tolvane\nExec=" + installed + " %U\n");
    ASSERT_TRUE(launch::claim(".torrent", installed, installer).ok());
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(opens(".torrent"), real(installed));
    EXPECT_EQ(opens("magnet"), real(installed));
}

TEST_F(Launch, BadNamesFailAndBrokenEntriesOpenNothing) {
    // An empty name counts as a scheme and fails the scheme check, hence the two spaces in the
    // message.
    EXPECT_EQ(launch::opens("").error(), "launch:  isn't a scheme");
    EXPECT_EQ(launch::opens("mag net").error(), "launch: mag net isn't a scheme");
    EXPECT_EQ(launch::claim("1magnet", app, installer).error(), "launch: 1magnet isn't a scheme");
    // No globs2 exists in the test folders yet, so the extension has no type.
    EXPECT_EQ(launch::opens(".nothing-knows-this").error(), "launch: no type for .nothing-knows-this");
    EXPECT_EQ(launch::claim("magnet", "/no/such/program", installer).error(), "launch: /no/such/program isn't a program");
    EXPECT_EQ(launch::claim("magnet", "relative/tolvane", installer).error(), "launch: relative/tolvane isn't a program");
    // An extension the MIME database knows.
    write(folder / "system/mime/globs2", "# globs2\n50:video/webm:*.webm\n");
    // The name is lowercased to ".webm" and found in the system globs2 as video/webm; since no
    // default is named, the answer is none rather than an error.
    EXPECT_EQ(opens(".WEBM"), std::nullopt);

    // defaults.list names entries without checking them, so each broken one reaches the reading.
    write(folder / "home/.local/share/applications/garbage.desktop", "\x01\x02\x03 no group at all");
    write(folder / "home/.local/share/applications/gone.desktop", "[Desktop Entry]\nExec=/no/such/program %U\n");
    write(folder / "home/.local/share/applications/hidden.desktop", "[Desktop Entry]\nExec=" + app + "\nHidden=true\n");
    write(folder / "home/.local/share/applications/noexec.desktop", "[Desktop Entry]\nName=x\n");
    fs::create_directories(folder / "home/.local/share/applications/folder.desktop");
    // Each ID in turn is the only default in defaults.list, so named_as_default passes and the
    // broken or missing entry itself must be what yields nothing.
    for (const char* id : {"garbage.desktop", "gone.desktop", "hidden.desktop", "noexec.desktop", "folder.desktop", "missing.desktop"}) {
        write(folder / "home/.local/share/applications/defaults.list", std::string("[Default Applications]\nx-scheme-handler/magnet=") + id + "\n");
        EXPECT_EQ(opens("magnet"), std::nullopt) << id;
    }
}

TEST(LaunchOwnType, TheProgramRegistersTheTypeThePackageShips) {
    // The XML that claim registers must equal the packaged file byte for byte.
    EXPECT_EQ(launch::own_type_xml(), testing_support::read_file(PACKAGED_TYPE_FILE));
}
