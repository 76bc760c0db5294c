/*
 * Exercises Locks on real lock files in a fresh folder per test: one entry per canonical file,
 * release handing the lock to another table, the system's error texts, reuse of an existing file's
 * content, and refusal to a forked process until it exits.
 */
#include "locks.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

class LocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::fresh_folder("locks");
        fs::create_directory(folder / ".tolvane");
        lock = folder / ".tolvane" / "tolvane.lock";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Counts this process's open descriptors through /proc/self/fd; the iterator's own descriptor
    // is counted alike in every call, so two counts compare fairly.
    static std::size_t open_files() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
    }

    fs::path folder;
    std::string lock;
    locks::Locks table;
};

TEST_F(LocksTest, TakingTwiceOrByAnotherSpellingIsTheSameLockOpenedOnce) {
    EXPECT_EQ(table.take(lock), "held");
    EXPECT_TRUE(fs::is_regular_file(lock));
    std::size_t after_first = open_files();
    fs::create_symlink(lock, folder / "link.lock");
    // The symlink and the spelling with ".." and a doubled slash all resolve to the same canonical
    // key, so each answers "held" from the map without opening the file again.
    for (std::string same : {lock, (folder / "link.lock").string(), (folder / ".tolvane/../.tolvane//tolvane.lock").string()}) {
        EXPECT_EQ(table.take(same), "held") << same;
    }
    EXPECT_EQ(open_files(), after_first);
}

TEST_F(LocksTest, ReleaseFreesTheLockForTheNextTake) {
    ASSERT_EQ(table.take(lock), "held");
    // Another table in this process opens the file anew, so the system refuses it while held.
    locks::Locks other;
    EXPECT_EQ(other.take(lock), "busy");
    table.release(lock);
    EXPECT_EQ(other.take(lock), "held");
    // After the hand-over the first table holds nothing, so its fresh open is refused like any
    // other.
    EXPECT_EQ(table.take(lock), "busy");
    other.release(lock);
    EXPECT_EQ(table.take(lock), "held");
    table.release((folder / "never-there.lock").string());  // ignored
    // Releasing an unknown path creates nothing, since it never reaches a file open.
    EXPECT_FALSE(fs::exists(folder / "never-there.lock"));
}

TEST_F(LocksTest, TroubleCarriesTheSystemsTextAndCreatesNothing) {
    // The missing folder makes the open fail with errno 2, and the check below shows the folder
    // was not created on the way.
    EXPECT_EQ(table.take((folder / "missing" / "tolvane.lock").string()),
              "trouble: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(table.take((folder / ".tolvane").string()), "trouble: Is a directory (os error 21)");
    // The NUL check runs before any system call, so the lock file is not created either.
    EXPECT_EQ(table.take(lock + std::string("\0x", 2)), "trouble: file name contained an unexpected NUL byte");
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(LocksTest, AnEarlierRunsLockFileIsReusedUnchanged) {
    std::ofstream(lock) << "left by an earlier run";
    // An existing file is opened as it is, and neither taking nor releasing rewrites its content.
    EXPECT_EQ(table.take(lock), "held");
    table.release(lock);
    std::ifstream in(lock);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left by an earlier run");
}

TEST_F(LocksTest, AnotherProcessSeesBusyUntilTheHolderExits) {
    // answer carries the child's reply to the parent; hold keeps the child alive until the parent
    // closes its write end, which makes the child's read return and the child exit, releasing its
    // lock.
    int answer[2], hold[2];
    ASSERT_EQ(::pipe(answer), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(answer[0]);
        ::close(hold[1]);
        locks::Locks own;
        std::string said = own.take(lock);
        (void)!::write(answer[1], said.data(), said.size());
        ::close(answer[1]);
        char byte;
        (void)!::read(hold[0], &byte, 1);  // holds the lock until the parent closes its end
        ::_exit(0);
    }
    ::close(answer[1]);
    ::close(hold[0]);
    // One byte is kept back from the read so the text always ends in a NUL for EXPECT_STREQ.
    char said[32] = {};
    ASSERT_GT(::read(answer[0], said, sizeof said - 1), 0);
    ::close(answer[0]);
    EXPECT_STREQ(said, "held");
    EXPECT_EQ(table.take(lock), "busy");
    // A second "busy" shows that a refusal leaves nothing behind in the table.
    EXPECT_EQ(table.take(lock), "busy");

    ::close(hold[1]);
    int status = 0;
    // Waiting for the child makes sure its exit has dropped the lock before the next take.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(table.take(lock), "held");
}

}  // namespace
