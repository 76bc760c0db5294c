/*
 * Tests the exit files against a real temporary folder: the last hold winning, an empty text
 * withdrawing a file, a whole rewrite over longer text, a write cut short in a child process, and
 * one failing path among good ones.
 */
#include "exit_files.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder() { return testing_support::fresh_folder("exit"); }

std::string read(const fs::path& path) { return testing_support::read_file(path); }

TEST(ExitFiles, TheLastHoldWinsAndAnEmptyTextWithdrawsTheFile) {
    fs::path folder = fresh_folder();
    std::string settings = folder / "tolvane.toml", other = folder / "other.toml", kept = folder / "kept.toml";
    std::ofstream(kept) << "on disk before";
    desktop::ExitFiles files;
    files.hold(settings, "first");
    // The second hold replaces the first, so only this text reaches the disk.
    files.hold(settings, "second \xC3\xA9\n");
    files.hold(other, "held");
    // The empty text erases the entry, so this path is never written at all.
    files.hold(other, "");
    files.hold(kept, "");  // never held: nothing happens

    std::ostringstream errors;
    files.write_all(errors);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(read(settings), "second \xC3\xA9\n");
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(read(kept), "on disk before");

    // Emptied once: a second exit writes nothing, even over a changed file.
    std::ofstream(settings) << "changed since";
    // The earlier write_all swapped the map out, so nothing is held now.
    files.write_all(errors);
    EXPECT_EQ(read(settings), "changed since");
    fs::remove_all(folder);
}

TEST(ExitFiles, AFileIsRewrittenByteForByteEvenWhenUnchanged) {
    fs::path folder = fresh_folder();
    std::string path = folder / "tolvane.toml";
    std::ofstream(path) << "a much longer text already on disk";
    desktop::ExitFiles files;
    files.hold(path, "short");
    std::ostringstream errors;
    files.write_all(errors);
    EXPECT_EQ(read(path), "short");  // truncated, not overlaid
    fs::remove_all(folder);
}

TEST(ExitFiles, AWriteThatFailsPartWayLeavesTheOldTextWhole) {
    fs::path folder = fresh_folder();
    std::string path = folder / "tolvane.toml";
    const std::string before = "# edited by hand\nstart = true\n";
    std::ofstream(path) << before;
    // A child process whose files may not grow past 8 bytes: the write fails part way, as on a
    // full disk.
    pid_t child = ::fork();
    // Forked so the file size limit binds only the child, not the test runner.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, passing the limit no longer ends the child, and the write
        // returns an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        desktop::ExitFiles files;
        // 4096 bytes against an 8-byte limit, so the write stops part way.
        files.hold(path, std::string(4096, 'x'));
        std::ostringstream errors;
        files.write_all(errors);
        ::_exit(errors.str().find("File too large (os error 27)") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means the error text written in the child contained the expected message.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
    // The file still holds the hand-edited text, not a prefix of the x's.
    EXPECT_EQ(read(path), before);
    // Only the original file remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "a temporary file was left";
    fs::remove_all(folder);
}

TEST(ExitFiles, AMissingFolderIsReportedAndTheOthersAreStillWritten) {
    fs::path folder = fresh_folder();
    std::string gone = folder / "gone" / "tolvane.toml";
    std::string a = folder / "a.toml", z = folder / "z.toml";
    desktop::ExitFiles files;
    files.hold(a, "A");
    files.hold(gone, "lost");
    files.hold(z, "Z");
    std::ostringstream errors;
    files.write_all(errors);
    // The map iterates in path order, a, gone, z, so the failure in the middle is reported as one
    // line and does not stop z from being written.
    EXPECT_EQ(errors.str(), "could not write " + gone + " on the way out: No such file or directory (os error 2)\n");
    EXPECT_EQ(read(a), "A");
    EXPECT_EQ(read(z), "Z");
    fs::remove_all(folder);
}

}  // namespace
