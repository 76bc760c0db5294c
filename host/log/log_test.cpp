/*
 * Checks the clock stamps at known ticks, the line format, Log's states and its ceiling, Stick's
 * waiting and placing, flash's whole replacement and clean-up, and panic logging, each against
 * files in a fresh folder. The panic tests go through the process-wide log started by log::start;
 * the death test does so in the child EXPECT_DEATH runs.
 */
#include "clock.hpp"
#include "log.hpp"
#include "panic.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder() { return testing_support::fresh_folder("log"); }

std::string read(const fs::path& path) { return testing_support::read_file(path); }

// getline drops each newline, so a file ending in "\n" yields no empty last element.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string pid() { return std::to_string(::getpid()); }

TEST(Clock, StampsOfKnownMoments) {
    struct Case {
        std::uint64_t tick;
        const char* line;
        const char* file;
        const char* iso;
    };
    for (const Case& c : {
             // The cases cover the epoch, a leap day and the last millisecond of year 9999.
             Case{0, "00:00:00.000", "1970-01-01-000000", "1970-01-01T00:00:00.000Z"},
             Case{1792693805250ULL, "18:30:05.250", "2026-10-22-183005", "2026-10-22T18:30:05.250Z"},
             Case{951782400000ULL, "00:00:00.000", "2000-02-29-000000", "2000-02-29T00:00:00.000Z"},
             Case{253402300799999ULL, "23:59:59.999", "9999-12-31-235959", "9999-12-31T23:59:59.999Z"},
         }) {
        SCOPED_TRACE(c.iso);
        EXPECT_EQ(log::line_stamp(c.tick), c.line);
        EXPECT_EQ(log::file_stamp(c.tick), c.file);
        EXPECT_EQ(log::iso_stamp(c.tick), c.iso);
    }
}

TEST(Log, LineFormatPadsTheTagAndKeepsTheMessageUnchanged) {
    EXPECT_EQ(log::make_line(1792693805250ULL, "host", "engine: started"),
              "18:30:05.250 " + pid() + " host  engine: started\n");
    // The message is not escaped: an embedded newline splits it over two lines of the file.
    EXPECT_EQ(log::make_line(0, "page", "two\nlines"), "00:00:00.000 " + pid() + " page  two\nlines\n");
}

TEST(Log, EarlyLinesAreCarriedIntoTheFileInOrder) {
    fs::path folder = fresh_folder() / "tolvane-logs";
    log::Log log;
    log.write("host", "first");
    log.write("page", "second");

    auto path = log.start(folder.string());
    ASSERT_TRUE(path.ok()) << path.error();
    // The path is the folder, the date-time stamp, the process id and ".log".
    std::regex name(folder.string() + R"(/\d{4}-\d\d-\d\d-\d{6}-)" + pid() + R"(\.log)");
    EXPECT_TRUE(std::regex_match(*path, name)) << *path;

    log.write("host", "third");
    auto lines = lines_of(read(*path));
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {" host  first", " page  second", " host  third"};
    for (int i = 0; i < 3; ++i) {
        std::regex line(R"(\d\d:\d\d:\d\d\.\d{3} )" + pid() + expected[i]);
        EXPECT_TRUE(std::regex_match(lines[i], line)) << lines[i];
    }
    // Once writing, a second start is refused and the file stays the same.
    EXPECT_EQ(log.start(folder.string()).error(), "log: already started");
    fs::remove_all(folder.parent_path());
}

TEST(Log, EmptyFolderTurnsLoggingOffForGood) {
    log::Log log;
    log.write("host", "lost");
    // The empty folder turns logging off; "lost" is dropped with the held lines.
    auto path = log.start("");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, "");
    log.write("host", "dropped");
    // Once off, start is refused even with a real folder.
    EXPECT_EQ(log.start("/tmp").error(), "log: already started");
}

TEST(Log, AFolderThatCantBeMadeLosesTheEarlyLinesButHoldsLaterOnes) {
    fs::path root = fresh_folder();
    std::ofstream(root / "file") << "x";
    std::string bad = (root / "file" / "logs").string();

    log::Log log;
    log.write("host", "early");
    auto failed = log.start(bad);
    ASSERT_FALSE(failed.ok());
    // The path runs through a regular file, so making the folder fails with ENOTDIR.
    EXPECT_EQ(failed.error(), "log: could not make " + bad + ", Not a directory (os error 20)");

    log.write("host", "later");
    // The failed start left the log holding, so this start works; "early" was lost when the held
    // lines were moved out, and only "later" is carried.
    auto path = log.start((root / "logs").string());
    ASSERT_TRUE(path.ok()) << path.error();
    auto lines = lines_of(read(*path));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" host  later"), std::string::npos);
    fs::remove_all(root);
}

TEST(Log, TheCeilingLineEndsTheFileCountingCarriedLines) {
    fs::path folder = fresh_folder();
    log::Log log;
    log.write("host", "carried 1");
    log.write("host", "carried 2");
    auto path = log.start(folder.string());
    ASSERT_TRUE(path.ok());
    // Two carried lines plus writes from 2 to ceiling+9 make ceiling+8 lines; line i lands at
    // index i, and the file stops at the marker after ceiling lines.
    for (std::uint64_t i = 2; i < log::ceiling + 10; ++i) log.write("host", "line " + std::to_string(i));

    auto lines = lines_of(read(*path));
    ASSERT_EQ(lines.size(), log::ceiling + 1);
    EXPECT_NE(lines[log::ceiling - 1].find("line " + std::to_string(log::ceiling - 1)), std::string::npos);
    EXPECT_EQ(lines.back(), log::ceiling_line);
    fs::remove_all(folder);
}

TEST(Log, HeldLinesStopAtTheCeilingToo) {
    // Held lines beyond the ceiling, exactly up to it, and one short of it.
    struct Case {
        std::uint64_t held;
        std::size_t lines_in_file;
        bool ends_at_ceiling;
    };
    // With ceiling+5 held, holding keeps ceiling lines and the marker and the later write is
    // dropped; with exactly ceiling held, the later write becomes the marker; with ceiling-1 held,
    // the later write is the ceiling-th line and no marker follows.
    for (const Case& c : {Case{log::ceiling + 5, log::ceiling + 1, true}, Case{log::ceiling, log::ceiling + 1, true},
                          Case{log::ceiling - 1, log::ceiling, false}}) {
        SCOPED_TRACE(c.held);
        fs::path folder = fresh_folder();
        log::Log log;
        for (std::uint64_t i = 1; i <= c.held; ++i) log.write("host", "held " + std::to_string(i));
        auto path = log.start(folder.string());
        ASSERT_TRUE(path.ok());
        log.write("host", "after the start");
        auto lines = lines_of(read(*path));
        ASSERT_EQ(lines.size(), c.lines_in_file);
        // Index ceiling-1 is the ceiling-th line, and "held 100000" is that line's text at a
        // ceiling of 100000.
        EXPECT_NE(lines[log::ceiling - 1].find(c.ends_at_ceiling ? "held 100000" : "after the start"), std::string::npos);
        if (c.ends_at_ceiling) {
            EXPECT_EQ(lines.back(), log::ceiling_line);
        }
        fs::remove_all(folder);
    }
}

TEST(Stick, TextHandedBeforePlacingIsWrittenWhenPlacedOnlyTheLast) {
    fs::path home = fresh_folder();
    fs::path stick = home / "tolvane-logs" / "stick.txt";
    log::Stick s;
    s.hand("older");
    s.hand("newest");
    // Nothing is written before place gives the stick a path.
    EXPECT_FALSE(fs::exists(stick));

    s.place(home.string(), "tolvane");
    std::string text = read(stick);
    // Only "newest" appears: "older" was replaced while waiting.
    std::regex content(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )" + pid() + " page\nnewest\n");
    EXPECT_TRUE(std::regex_match(text, content)) << text;

    s.hand("replaced");
    EXPECT_NE(read(stick).find("page\nreplaced\n"), std::string::npos);
    // Only the file itself is left behind: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(stick.parent_path()), fs::directory_iterator()), 1);
    fs::remove_all(home);
}

TEST(Stick, WithoutAHomeNothingIsEverWritten) {
    log::Stick s;
    s.hand("kept waiting");
    // An empty home leaves the stick waiting, so the next hand is still kept in memory.
    s.place("", "tolvane");
    s.hand("still nothing");
    // Nothing to look at on disk: the stick has no path; a later placement shows what waited.
    fs::path home = fresh_folder();
    s.place(home.string(), "tolvane");
    // The later hand replaced the waiting text, so the placement writes "still nothing".
    EXPECT_NE(read(home / "tolvane-logs" / "stick.txt").find("page\nstill nothing\n"), std::string::npos);
    fs::remove_all(home);
}

TEST(Flash, ReplacesWholeAndCleansUpWhenTheRenameFails) {
    fs::path root = fresh_folder();
    fs::path target = root / "a" / "b" / "stick.txt";
    log::flash(target.string(), "one");
    EXPECT_EQ(read(target), "one");
    log::flash(target.string(), "two");
    EXPECT_EQ(read(target), "two");

    fs::path occupied = root / "dir.txt";
    fs::create_directories(occupied / "inside");  // a rename over a non-empty folder fails
    log::flash(occupied.string(), "lost");
    EXPECT_TRUE(fs::is_directory(occupied));
    // The failed rename left the folder and removed the temporary file named after this process.
    EXPECT_FALSE(fs::exists(root / ("dir." + pid() + ".tmp")));
    fs::remove_all(root);
}

TEST(Panic, IsLoggedWithItsPlaceAndReachesTheCallerAsAnException) {
    fs::path folder = fresh_folder();
    auto path = log::start(folder.string());
    ASSERT_TRUE(path.ok());
    // The expected place is the panic call two lines down, showing the log records the caller's
    // line.
    int line = __LINE__ + 2;
    try {
        log::panic("the table is inconsistent");
        FAIL() << "panic returned";
    } catch (const log::Panic& e) {
        EXPECT_STREQ(e.what(), "the table is inconsistent");
    }
    std::string expected = std::string(" host  panic at ") + __FILE__ + ":" + std::to_string(line) +
                           ": the table is inconsistent";
    EXPECT_NE(read(*path).find(expected), std::string::npos) << read(*path);
    fs::remove_all(folder);
}

TEST(PanicDeathTest, AnUncaughtExceptionOnAnyThreadIsLoggedBeforeTheProcessEnds) {
    fs::path folder = fresh_folder();
    // EXPECT_DEATH runs the block in a child process; its log file lands in folder, which the
    // parent then reads.
    EXPECT_DEATH(
        {
            log::log_panics();
            (void)log::start(folder.string());
            std::thread([] { throw std::runtime_error("the engine table is gone"); }).join();
        },
        "the engine table is gone");
    ASSERT_FALSE(fs::is_empty(folder));
    // The child wrote one log file, so the folder's first entry is it.
    std::string text = read(fs::directory_iterator(folder)->path());
    EXPECT_NE(text.find(" host  panic at an uncaught exception: the engine table is gone"), std::string::npos)
        << text;
    fs::remove_all(folder);
}

}  // namespace
