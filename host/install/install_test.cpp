// The replace run end to end with real program folders in a fresh folder: a copy of the test program
// (built with a 1.5-second lock wait) is the newer version in the data folder's update folder, and is
// started with --replace and the installed program folder, as the old copy starts it.
#include "install.hpp"

#include <testing/testing.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace host;
using testing_support::fresh_folder;
using testing_support::read_file;

extern char** environ;

namespace {

// Starts a program in a process group of its own and answers its pid, which is also the group's.
pid_t run(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program folder: the test program as `tolvane`, the engine's folder, the data folder's name and
// which version it is.
void lay_out(const fs::path& folder, const fs::path& data, const std::string& version, bool engine = true) {
    fs::create_directories(folder);
    fs::copy_file(TEST_COPY, folder / "tolvane");
    if (engine) fs::create_directories(folder / "tolvane-engine");
    std::ofstream(folder / "data.txt") << data.string() << "\n";
    std::ofstream(folder / "version.txt") << version;
}

struct Replace : ::testing::Test {
    fs::path root = fresh_folder("install");
    fs::path data = root / "data";
    fs::path installed = root / "opt" / "tolvane";
    fs::path fresh = data / "update" / "tolvane";
    fs::path logs = root / "logs";

    void SetUp() override {
        fs::create_directories(data);
        lay_out(installed, data, "old");
        lay_out(fresh, data, "new");
    }
    void TearDown() override { fs::remove_all(root); }

    // The replace run, as the old copy starts it; answers its exit status.
    int replace(const fs::path& copy, const fs::path& target) {
        return finish(run({(copy / "tolvane").string(), "--replace", target.string(), "--log", logs.string()}));
    }

    // The replace run's log lines, without time and process.
    std::vector<std::string> logged() {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(logs)) {
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);) {
                auto at = line.find("replace: ");
                if (at != std::string::npos) lines.push_back(line.substr(at));
            }
        }
        return lines;
    }

    // Holds the single-instance lock, as a running copy does, for `seconds`.
    pid_t hold_lock(const std::string& seconds) {
        pid_t holder = run({"/usr/bin/flock", "--exclusive", (data / "tolvane.lock").string(), "/bin/sleep", seconds});
        // Taken once the lock is held: a non-blocking try by another fails.
        for (int i = 0; i < 200; ++i) {
            if (finish(run({"/usr/bin/flock", "--nonblock", (data / "tolvane.lock").string(), "/bin/true"})) != 0) break;
            std::this_thread::sleep_for(5ms);
        }
        return holder;
    }
};

TEST_F(Replace, WaitsForTheOldCopyThenSwapsTouchesAndStartsTheNewOneWithUpdate) {
    pid_t holder = hold_lock("0.3");
    auto before = fs::file_time_type::clock::now();
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(replace(fresh, installed), 0);
    finish(holder);

    auto lines = logged();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "replace: " + installed.string() + " with this copy at " + fresh.string());
    ASSERT_TRUE(lines[1].starts_with("replace: took the lock after ")) << lines[1];
    int waited = std::stoi(lines[1].substr(std::string("replace: took the lock after ").size()));
    EXPECT_GE(waited, 200);
    EXPECT_LT(waited, 1500);
    EXPECT_TRUE(lines[1].ends_with(" ms"));
    EXPECT_EQ(lines[2], "replace: swapped, so the newer version is at " + installed.string());
    EXPECT_EQ(lines[3], "replace: opened it, and leaving");

    EXPECT_EQ(read_file(installed / "version.txt"), "new");
    EXPECT_EQ(read_file(fresh / "version.txt"), "old");
    EXPECT_GE(fs::last_write_time(installed), before);

    // The newly placed copy, started with --update alone, takes the lock once the replace run is gone.
    for (int i = 0; i < 100 && !fs::exists(installed / "started.txt"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_file(installed / "started.txt"), "--update took the lock\n");
    EXPECT_FALSE(fs::exists(fresh / "started.txt"));
}

TEST_F(Replace, ACopyOutsideAProgramFolderChangesNothing) {
    fs::path bare = root / "bare";
    lay_out(bare, data, "new", /*engine=*/false);
    ASSERT_EQ(replace(bare, installed), 0);
    EXPECT_EQ(logged(), std::vector<std::string>{
                            "replace: this copy isn't running from an app bundle, so there's nothing to put in place"});
    EXPECT_EQ(read_file(installed / "version.txt"), "old");
    EXPECT_EQ(read_file(bare / "version.txt"), "new");
}

TEST_F(Replace, ALockNeverLetGoLeavesBothWhereTheyAreAndStartsNothing) {
    pid_t holder = hold_lock("30");
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(replace(fresh, installed), 0);
    auto took = std::chrono::steady_clock::now() - started;
    // flock and the sleep it runs, which holds the lock and the test's output open too.
    kill(-holder, SIGTERM);
    finish(holder);

    EXPECT_GE(took, install::lock_wait);
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "replace: " + installed.string() + " with this copy at " + fresh.string(),
                            "replace: the old copy never let go of the lock, so it's left as it is"}));
    EXPECT_EQ(read_file(installed / "version.txt"), "old");
    EXPECT_EQ(read_file(fresh / "version.txt"), "new");
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(installed / "started.txt"));
    EXPECT_FALSE(fs::exists(fresh / "started.txt"));
}

TEST_F(Replace, AMissingReplacedFolderFailsTheSwapAndTheOldCopyCannotOpen) {
    fs::path gone = root / "opt" / "gone";
    ASSERT_EQ(replace(fresh, gone), 0);
    const std::string missing = "No such file or directory (os error 2)";
    auto lines = logged();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2], "replace: couldn't swap, so both are where they were, and the old copy opens again: " + missing);
    EXPECT_EQ(lines[3], "replace: couldn't run open: " + missing);
    EXPECT_EQ(read_file(fresh / "version.txt"), "new");
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(Replace, AFailedSwapStartsTheOldCopyAgain) {
    // The newer copy's folder is gone by the time it runs: the swap fails and the old copy starts.
    fs::path elsewhere = root / "elsewhere";
    lay_out(elsewhere, data, "new");
    fs::path moved = root / "moved";
    // The run's own folder is found from its executable, which is then renamed away under it.
    pid_t holder = hold_lock("0.3");
    pid_t run_pid = run({(elsewhere / "tolvane").string(), "--replace", installed.string(), "--log", logs.string()});
    std::this_thread::sleep_for(100ms);
    fs::rename(elsewhere, moved);
    ASSERT_EQ(finish(run_pid), 0);
    finish(holder);
    auto lines = logged();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(lines[2].starts_with("replace: couldn't swap, so both are where they were, and the old copy opens again: "));
    EXPECT_EQ(lines[3], "replace: opened it, and leaving");
    EXPECT_EQ(read_file(installed / "version.txt"), "old");
    for (int i = 0; i < 100 && !fs::exists(installed / "started.txt"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(read_file(installed / "started.txt"), "--update took the lock\n");
}

TEST(ReplaceArguments, OnlyAReplaceWithAValueIsAReplaceRun) {
    for (auto args : std::vector<std::vector<std::string>>{{}, {"--replace"}, {"a.torrent", "--replace"}, {"--log", "/tmp/x"}}) {
        EXPECT_FALSE(install::start({args, "/opt/tolvane/tolvane", "/tmp/nowhere"})) << ::testing::PrintToString(args);
    }
}

}  // namespace
