/*
 * Checks take against real files in a fresh folder. It must create the file and refuse a second
 * open even within the same process. It must free the lock once the holder is destroyed, keep
 * existing contents, and report a missing folder with the system's error text.
 */
#include "take.hpp"

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;

namespace {

fs::path fresh_folder() { return testing_support::fresh_folder("take"); }

TEST(Take, CreatesTheFileAndHoldsItAgainstAnotherOpen) {
    fs::path folder = fresh_folder();
    std::string path = folder / "tolvane.lock";

    auto first = instance::take(path);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(std::holds_alternative<instance::LockFile>(*first));
    EXPECT_TRUE(fs::is_regular_file(path));

    // flock belongs to the open file, so a second open in this same process is refused too.
    auto second = instance::take(path);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_TRUE(std::holds_alternative<instance::HeldElsewhere>(*second));

    // Assigning a failure destroys the held LockFile, which closes its descriptor and so releases
    // the flock.
    first = plinth::fail("dropped");  // closing the holder frees the lock
    auto third = instance::take(path);
    ASSERT_TRUE(third.ok());
    EXPECT_TRUE(std::holds_alternative<instance::LockFile>(*third));
    fs::remove_all(folder);
}

TEST(Take, LeavesAnExistingFileUnchanged) {
    fs::path folder = fresh_folder();
    std::string path = folder / "tolvane.lock";
    // take opens with O_CREAT but not O_TRUNC, so these bytes must survive being locked.
    std::ofstream(path) << "left by an earlier run";
    {
        auto taken = instance::take(path);
        ASSERT_TRUE(taken.ok());
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "left by an earlier run");
    fs::remove_all(folder);
}

TEST(Take, MissingFolderIsTheSystemsError) {
    auto taken = instance::take("/tmp/tolvane-take-missing-folder/x/tolvane.lock");
    ASSERT_FALSE(taken.ok());
    // The expected text is the system's message for a missing path followed by its errno, 2.
    EXPECT_EQ(taken.error(), "No such file or directory (os error 2)");
    // take creates only the file, never the folders above it.
    EXPECT_FALSE(fs::exists("/tmp/tolvane-take-missing-folder"));
}

}  // namespace
