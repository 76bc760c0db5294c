/*
 * Runs each host::disk command against a folder from testing_support::fresh_folder and checks
 * three things: its answer, the system's exact error wording, and what it left on disk. The Disk
 * fixture makes that folder in SetUp and deletes it in TearDown. Its helpers put, contents and
 * names create, read and list files by name inside it. Several tests fork children or watch the
 * folder with inotify to check behaviour that turns on process ids and on the order in which write
 * creates and renames its temporaries.
 */
#include "disk.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

class Disk : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::fresh_folder("disk");
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner rights are added back first so remove_all can still enter the folder if a test
        // left it without them; both calls take an error_code so teardown never throws.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }
    std::string at(const std::string& name) const { return (folder / name).string(); }
    // operator<< writes every char of the string, so text built with an explicit length keeps
    // embedded NUL bytes.
    void put(const std::string& name, const std::string& text) const { std::ofstream(folder / name) << text; }
    std::string contents(const std::string& name) const {
        std::ifstream in(folder / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
        // Sorted so tests can compare against a literal vector whatever order the directory lists
        // its entries in.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path folder;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(Disk, ReadAnswersTheFileOrTheSystemsWording) {
    // Built with length 4 so the NUL and the 0xff byte survive; read must answer raw bytes, not
    // text.
    put("full", std::string("a\0b\xff", 4));
    put("empty", "");
    auto full = disk::read(at("full"));
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(*full, (std::vector<std::uint8_t>{'a', 0, 'b', 0xff}));
    auto empty = disk::read(at("empty"));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    auto missing = disk::read(at("missing"));
    ASSERT_FALSE(missing.ok());
    // The wording is the system's message followed by "(os error N)", with N the errno; ENOENT is
    // 2 here and EISDIR 21 below.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    auto folder_read = disk::read(folder.string());
    ASSERT_FALSE(folder_read.ok());
    EXPECT_EQ(folder_read.error(), "Is a directory (os error 21)");
}

TEST_F(Disk, PathsWithANulByteAreRefusedBeforeTheSystemSeesThem) {
    put("real", "x");
    // Cut at the NUL, this path would name the existing file "real".
    std::string sneaky = at("real") + std::string("\0/extra", 7);
    // The index of the NUL inside sneaky, which space and access report in their own wording.
    std::size_t position = at("real").size();
    // The other eight entry points, including copy with the NUL in either argument, all share one
    // message.
    for (auto error : {disk::read(sneaky).error(), disk::write(sneaky, bytes("y")).error(), disk::mkdir(sneaky).error(),
                       disk::stat(sneaky).error(), disk::rmtree(sneaky).error(), disk::readdir(sneaky).error(),
                       disk::copy(sneaky, at("copy")).error(), disk::copy(at("real"), sneaky).error()}) {
        EXPECT_EQ(error, "file name contained an unexpected NUL byte");
    }
    std::string placed = "nul byte found in provided data at position: " + std::to_string(position);
    EXPECT_EQ(disk::space(sneaky).error(), placed);
    EXPECT_EQ(disk::access(sneaky).error(), placed);
    // Nothing reached the system: the real file is untouched and no copy or temporary appeared.
    EXPECT_EQ(contents("real"), "x");
    EXPECT_EQ(names(), std::vector<std::string>{"real"});
}

TEST_F(Disk, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
    put("settings.toml", "old and longer text");
    ASSERT_TRUE(disk::write(at("settings.toml"), bytes("new")).ok());
    EXPECT_EQ(contents("settings.toml"), "new");
    ASSERT_TRUE(disk::write(at("fresh.toml"), bytes("")).ok());
    EXPECT_EQ(contents("fresh.toml"), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"fresh.toml", "settings.toml"}));

    ::mode_t old_mask = ::umask(022);
    // The temporary is opened with mode 0666, so under umask 022 the file ends up 0644.
    ASSERT_TRUE(disk::write(at("mode.toml"), bytes("m")).ok());
    ::umask(old_mask);
    EXPECT_EQ(fs::status(at("mode.toml")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(Disk, WriteIntoAMissingFolderFailsAndLeavesNothing) {
    auto result = disk::write(at("absent/settings.toml"), bytes("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(names().empty());
}

TEST_F(Disk, WriteThatCannotRenameRemovesItsTemporary) {
    // A folder stands where the file should go, so the rename fails after the data is written.
    fs::create_directory(at("target"));
    fs::create_directory(at("target/inside"));
    // Renaming a file over a non-empty folder fails with EISDIR after the data is already written.
    auto result = disk::write(at("target"), bytes("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Is a directory (os error 21)");
    // Only the folder remains, so the failed write unlinked its temporary.
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
}

TEST_F(Disk, WriteThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    put("real.toml", "before");
    fs::create_symlink(at("real.toml"), at("link.toml"));
    // write resolves the path with realpath, so the rename lands on real.toml and the link itself
    // is never replaced.
    ASSERT_TRUE(disk::write(at("link.toml"), bytes("after")).ok());
    EXPECT_TRUE(fs::is_symlink(at("link.toml")));
    EXPECT_EQ(contents("real.toml"), "after");
}

TEST_F(Disk, WritesGoThroughConsecutivelyNumberedTemporariesNamedForTheProcess) {
    // Non-blocking, so the single read below takes whatever events are already queued once both
    // writes have finished.
    int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // IN_CREATE catches each temporary being made and IN_MOVED_FROM catches it leaving by rename;
    // a rename's arrival under the target name is an IN_MOVED_TO, which is not watched.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_FROM), 0);
    ASSERT_TRUE(disk::write(at("new.toml"), bytes("one")).ok());
    ASSERT_TRUE(disk::write(at("new.toml"), bytes("two")).ok());

    std::vector<std::string> created, renamed;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    // Events vary in length: each header is followed by len bytes of name, so the cursor steps
    // over both.
    for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        (event->mask & IN_CREATE ? created : renamed).push_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created, renamed);  // each temporary is the file renamed onto the target
    std::string prefix = "new.toml." + std::to_string(::getpid()) + "-";
    ASSERT_EQ(created[0].rfind(prefix, 0), 0u) << created[0];
    // The first number depends on how many writes this process has already made, so only the step
    // of one between the two writes is fixed; with pid 4242 and first 7 the names are
    // "new.toml.4242-7.tmp" then "new.toml.4242-8.tmp".
    std::uint64_t first = std::stoull(created[0].substr(prefix.size()));
    EXPECT_EQ(created[0], prefix + std::to_string(first) + ".tmp");
    EXPECT_EQ(created[1], prefix + std::to_string(first + 1) + ".tmp");
    EXPECT_EQ(contents("new.toml"), "two");
}

// A process id that was in use a moment ago and is free now.
pid_t ended_process() {
    pid_t child = ::fork();
    // The child leaves at once, and waitpid reaps it so its pid no longer names a running process.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Disk, WriteRemovesTheTemporariesOfWritersThatAreGoneAndNothingElse) {
    const pid_t gone = ended_process();
    const pid_t self = ::getpid();
    // This child waits in pause until it is killed after the write, so its pid stays in use the
    // whole time.
    pid_t living = ::fork();
    if (living == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(living, 0);
    // The exact leftover form "<target>.<pid>-<n>.tmp"; the cases below vary it in one way each:
    // no counter, an extra suffix, a non-digit or zero-padded number, a padded pid, or another
    // target name.
    auto killed = [&](pid_t pid) { return "settings.toml." + std::to_string(pid) + "-3.tmp"; };
    const std::string dead = std::to_string(gone);
    // name, whether the write takes it away
    const std::vector<std::pair<std::string, bool>> cases = {
        {killed(gone), true},
        {killed(self), false},     // a write of this process may be under way
        {killed(living), false},   // so may one of another running process
        {"settings.toml." + dead + ".tmp", false},
        {"settings.toml." + dead + "-3.tmp.bak", false},
        {"settings.toml." + dead + "-x.tmp", false},
        {"settings.toml.0" + dead + "-3.tmp", false},
        {"settings.toml." + dead + "-03.tmp", false},
        {"settings.tom." + dead + "-3.tmp", false},
        {"other.toml." + dead + "-3.tmp", false},
    };
    // Backdated so that age alone keeps none of them; the test expects an hour to exceed
    // leftover_age.
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& [name, _] : cases) {
        put(name, "cut short");
        fs::last_write_time(folder / name, an_hour_ago);
    }
    // Named like a leftover, but a folder, a link and a file written a moment ago.
    const std::string folder_name = "settings.toml." + dead + "-4.tmp";
    const std::string link_name = "settings.toml." + dead + "-5.tmp";
    const std::string young_name = "settings.toml." + dead + "-6.tmp";
    fs::create_directory(folder / folder_name);
    // The folder is old enough to be swept, so only its being a folder keeps it.
    fs::last_write_time(folder / folder_name, an_hour_ago);
    fs::create_symlink("settings.toml", folder / link_name);
    // Left at the current time, so it is younger than leftover_age.
    put(young_name, "cut short a moment ago");

    ASSERT_TRUE(disk::write(at("settings.toml"), bytes("whole")).ok());
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);

    std::set<std::string> expected{"settings.toml", folder_name, link_name, young_name};
    for (const auto& [name, removed] : cases)
        if (!removed) expected.insert(name);
    const auto found = names();
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
    EXPECT_EQ(contents("settings.toml"), "whole");
}

TEST_F(Disk, AReaderNeverSeesAHalfWrittenFile) {
    // One MiB each, large enough that the reader can overlap a write still in progress.
    const std::string before(1 << 20, 'a'), after(1 << 20, 'b');
    put("watched", before);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            std::string seen = contents("watched");
            // A mixed or short read here would mean a reader saw the target before the rename
            // replaced it whole.
            if (seen != before && seen != after) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(disk::write(at("watched"), bytes(i % 2 ? before : after)).ok());
    done = true;
    reader.join();
    // At least one read must have happened, or torn == 0 proves nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(names(), std::vector<std::string>{"watched"});
}

TEST_F(Disk, MkdirMakesOneFolderOnly) {
    ASSERT_TRUE(disk::mkdir(at("one")).ok());
    EXPECT_TRUE(fs::is_directory(at("one")));
    // mkdir makes no parents and refuses an existing name (EEXIST, 17).
    EXPECT_EQ(disk::mkdir(at("one")).error(), "File exists (os error 17)");
    EXPECT_EQ(disk::mkdir(at("two/three")).error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(at("two")));
}

TEST_F(Disk, HideSucceedsForAnyPath) {
    // hide does nothing and succeeds even for a path that does not exist.
    EXPECT_TRUE(disk::hide(at("missing")).ok());
    fs::create_directory(at(".tolvane"));
    EXPECT_TRUE(disk::hide(at(".tolvane")).ok());
    EXPECT_TRUE(fs::is_directory(at(".tolvane")));
}

TEST_F(Disk, StatReportsTheEntryItselfNeverWhatALinkPointsTo) {
    put("file", "12345");
    fs::create_directory(at("folder"));
    fs::create_symlink(at("folder"), at("link"));
    ::mkfifo(at("pipe").c_str(), 0600);
    struct Case {
        std::string name;
        bool is_file, is_dir, is_symlink;
    };
    for (const Case& c : {Case{"file", true, false, false}, Case{"folder", false, true, false},
                          Case{"link", false, false, true}, Case{"pipe", false, false, false}}) {
        auto stat = disk::stat(at(c.name));
        ASSERT_TRUE(stat.ok()) << c.name << ": " << stat.error();
        EXPECT_EQ(stat->is_file, c.is_file) << c.name;
        EXPECT_EQ(stat->is_dir, c.is_dir) << c.name;
        EXPECT_EQ(stat->is_symlink, c.is_symlink) << c.name;
    }
    EXPECT_EQ(disk::stat(at("file"))->size, 5u);
    // A link's own size is the length of its target text, which here is the full path of "folder".
    EXPECT_EQ(disk::stat(at("link"))->size, at("folder").size());  // the link's own text
    EXPECT_EQ(disk::stat(at("file"))->device, disk::stat(at("folder"))->device);
    EXPECT_EQ(disk::stat(at("missing")).error(), "No such file or directory (os error 2)");
}

TEST_F(Disk, StatTimesAreMillisecondsAndZeroBefore1970) {
    put("dated", "x");
    // The first entry is the access time and the second the modification time; the nanoseconds are
    // there to check truncation.
    struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'600'000'000, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("dated").c_str(), times, 0), 0);
    auto stat = disk::stat(at("dated"));
    ASSERT_TRUE(stat.ok());
    // 123,456,789 ns truncates to 123 ms, giving 1,700,000,000,123.
    EXPECT_EQ(stat->atime, 1'700'000'000'123u);
    EXPECT_EQ(stat->mtime, 1'600'000'000'987u);
    // Birth time: now on file systems that keep it, otherwise 0; never the change time set above.
    auto now = static_cast<std::uint64_t>(::time(nullptr)) * 1000;
    // Accepts a birth time from one minute before now to one second after, to allow for clock
    // granularity and a slow run.
    EXPECT_TRUE(stat->ctime == 0 || (stat->ctime + 60'000 > now && stat->ctime <= now + 1000)) << stat->ctime;

    // A day before 1970; stat clamps a negative time to 0 instead of wrapping it to a huge
    // unsigned value.
    struct timespec old[2] = {{-86'400, 0}, {-86'400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("dated").c_str(), old, 0), 0);
    EXPECT_EQ(disk::stat(at("dated"))->atime, 0u);
    EXPECT_EQ(disk::stat(at("dated"))->mtime, 0u);
}

TEST_F(Disk, RecordsKeepTheirKeyOrder) {
    // The aggregate takes its values in field order, and dump must repeat that order because
    // ordered_json keeps insertion order.
    EXPECT_EQ((disk::FileStat{true, false, false, 5, 1, 2, 3, 4}.to_json().dump()),
              R"({"is_file":true,"is_dir":false,"is_symlink":false,"size":5,"atime":1,"mtime":2,"ctime":3,"device":4})");
    EXPECT_EQ((disk::Access{true, false, true}.to_json().dump()), R"({"read":true,"write":false,"execute":true})");
    EXPECT_EQ((disk::DirEntry{"a", false, true, false, 7}.to_json().dump()),
              R"({"name":"a","is_file":false,"is_dir":true,"is_symlink":false,"size":7})");
    // A list of records converts through the same key order.
    std::vector<disk::DirEntry> listing{{"b", true, false, false, 1}};
    // Converting a vector goes through the free to_json overloads, which forward to each record's
    // to_json.
    EXPECT_EQ(nlohmann::ordered_json(listing).dump(),
              R"([{"name":"b","is_file":true,"is_dir":false,"is_symlink":false,"size":1}])");
}

TEST_F(Disk, RmtreeRemovesLinksButNeverWhatTheyPointTo) {
    fs::path outside = folder / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "precious") << "keep";
    fs::create_directories(at("tree/a/b"));
    put("tree/a/b/file", "x");
    put("tree/top", "y");
    fs::create_symlink(outside, at("tree/a/to-outside"));
    // One link to a folder and one to a file, both pointing outside the tree being removed.
    fs::create_symlink(outside / "precious", at("tree/to-precious"));

    ASSERT_TRUE(disk::rmtree(at("tree")).ok());
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_EQ(contents("outside/precious"), "keep");

    // Written as a folder, with trailing slashes or not, a link is still only unlinked.
    for (const char* name : {"folder-link", "folder-link/", "folder-link//"}) {
        // Made again on each pass because the previous rmtree removed it.
        fs::create_symlink(outside, at("folder-link"));
        ASSERT_TRUE(disk::rmtree(at(name)).ok()) << name;
        EXPECT_FALSE(fs::is_symlink(at("folder-link"))) << name;
        EXPECT_EQ(contents("outside/precious"), "keep") << name;
    }
    fs::create_directories(at("plain/inner"));
    // A trailing slash on a real folder still removes the whole tree.
    ASSERT_TRUE(disk::rmtree(at("plain/")).ok());
    EXPECT_FALSE(fs::exists(at("plain")));

    // rmtree only takes folders or links; a plain file gives ENOTDIR.
    EXPECT_EQ(disk::rmtree(at("outside/precious")).error(), "Not a directory (os error 20)");
    EXPECT_EQ(disk::rmtree(at("missing")).error(), "No such file or directory (os error 2)");
}

TEST_F(Disk, SpaceMatchesTheVolume) {
    auto space = disk::space(folder.string());
    ASSERT_TRUE(space.ok()) << space.error();
    // Other tests write beside this one, so the volume's free space may move between the two readings.
    const std::uint64_t available = fs::space(folder).available, slack = 256ull << 20;
    EXPECT_LE(*space, available + slack);
    EXPECT_GE(*space + slack, available);
    EXPECT_EQ(disk::space(at("missing")).error(), "No such file or directory (os error 2)");
}

TEST_F(Disk, AccessReportsTheRealUsersRights) {
    put("readonly", "x");
    // Owner read only: mode 0400.
    fs::permissions(at("readonly"), fs::perms::owner_read);
    auto readonly = disk::access(at("readonly"));
    ASSERT_TRUE(readonly.ok());
    EXPECT_TRUE(readonly->read);
    EXPECT_EQ(readonly->write, ::getuid() == 0);  // only root writes past the mode
    EXPECT_FALSE(readonly->execute);             // no execute bit at all stops root too
    auto own_folder = disk::access(folder.string());
    ASSERT_TRUE(own_folder.ok());
    // The test's own folder, which it must be able to list, create in and enter.
    EXPECT_TRUE(own_folder->read && own_folder->write && own_folder->execute);
    EXPECT_EQ(disk::access(at("missing")).error(), "No such file or directory (os error 2)");
}

TEST_F(Disk, CopyReplacesTheDestinationWithTheSourcesBytesAndMode) {
    std::string data(300'000, '\0');
    // Each byte is i*7 modulo 256, so a chunk copied to the wrong offset changes the result;
    // 300,000 bytes also spans several 64 KiB buffers in the fallback copy.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    put("source", data);
    fs::permissions(at("source"), fs::perms::owner_read | fs::perms::owner_exec);
    // Longer than nothing, so any bytes left after the copy would mean the destination was not
    // truncated.
    put("destination", "an older and much longer destination text that must go entirely");
    fs::permissions(at("destination"), fs::perms::owner_all | fs::perms::group_all);

    ASSERT_TRUE(disk::copy(at("source"), at("destination")).ok());
    EXPECT_EQ(contents("destination"), data);
    // The destination started at 0770 and must end with the source's 0500, because copy calls
    // fchmod after writing.
    EXPECT_EQ(fs::status(at("destination")).permissions(), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_TRUE(disk::copy(at("source"), at("new")).ok());
    EXPECT_EQ(contents("new"), data);

    EXPECT_EQ(disk::copy(at("missing"), at("other")).error(), "No such file or directory (os error 2)");
    // The source is opened before the destination, so a missing source leaves nothing created.
    EXPECT_FALSE(fs::exists(at("other")));
}

TEST_F(Disk, CopyOntoItselfKeepsTheData) {
    put("same", "precious");
    fs::create_symlink(at("same"), at("alias"));
    // alias leads to the same inode, which copy detects by device and inode before it truncates;
    // truncating first would empty the source.
    EXPECT_TRUE(disk::copy(at("same"), at("alias")).ok());
    EXPECT_TRUE(disk::copy(at("same"), at("same")).ok());
    EXPECT_EQ(contents("same"), "precious");
}

TEST_F(Disk, ReaddirListsEntriesAsTheyAre) {
    fs::create_directory(at("list"));
    put("list/file", "abc");
    fs::create_directory(at("list/sub"));
    fs::create_symlink("file", at("list/link"));
    // 0xff is not valid UTF-8 on its own.
    put("list/bad\xff", "");

    auto entries = disk::readdir(at("list"));
    ASSERT_TRUE(entries.ok()) << entries.error();
    std::map<std::string, disk::DirEntry> by_name;
    for (auto& entry : *entries) by_name[entry.name] = entry;
    ASSERT_EQ(by_name.size(), 4u);
    EXPECT_TRUE(by_name["file"].is_file);
    EXPECT_EQ(by_name["file"].size, 3u);
    EXPECT_TRUE(by_name["sub"].is_dir);
    EXPECT_TRUE(by_name["link"].is_symlink);
    EXPECT_FALSE(by_name["link"].is_file);
    // The link's own size: the four bytes of its target "file".
    EXPECT_EQ(by_name["link"].size, 4u);
    // The bad byte is replaced by U+FFFD, encoded as EF BF BD.
    EXPECT_TRUE(by_name.count("bad\xEF\xBF\xBD"));

    fs::create_directory(at("empty"));
    // An empty folder lists nothing, so "." and ".." are not reported.
    EXPECT_TRUE(disk::readdir(at("empty"))->empty());
    EXPECT_EQ(disk::readdir(at("list/file")).error(), "Not a directory (os error 20)");
    EXPECT_EQ(disk::readdir(at("missing")).error(), "No such file or directory (os error 2)");
}

}  // namespace
