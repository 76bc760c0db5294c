/*
 * Checks write_whole, read_whole and set_aside on real files in a fresh temporary folder, which
 * each test removes at its end.
 */
#include "session_file.hpp"

#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using engine_test::bytes_of;

TEST(SessionFile, AWholeWriteReplacesTheFileAndLeavesNothingBeside) {
    const fs::path folder = engine_test::fresh_folder("tolvane-session-file");
    const fs::path file = folder / "a.resume";
    // The old content is longer than the new, so a write that left the old tail in place would
    // fail the next check.
    std::ofstream(file) << "an older and longer content";
    const std::string text = "new";
    ASSERT_TRUE(engine::write_whole(file, text).ok());
    EXPECT_EQ(bytes_of(file), "new");
    // Exactly one entry in the folder means the ".new" temporary was renamed away and not left
    // beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    const auto read = engine::read_whole(file);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::string(read->begin(), read->end()), "new");

    // The parent folder does not exist, so opening the temporary fails and its errno comes back as
    // the error text.
    const auto failed = engine::write_whole(folder / "gone" / "b.resume", text);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
    fs::remove_all(folder);
}

TEST(SessionFile, SettingAsideNeverOverwritesAnEarlierDamagedFile) {
    const fs::path folder = engine_test::fresh_folder("tolvane-session-file");
    const fs::path file = folder / "a.torrent";
    // Each round sets aside a file of the same name, so the names are taken in turn: ".damaged",
    // ".damaged-2", ".damaged-3".
    for (const char* content : {"first", "second", "third"}) {
        std::ofstream(file) << content;
        ASSERT_TRUE(engine::set_aside(file).ok());
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(bytes_of(folder / "a.torrent.damaged"), "first");
    EXPECT_EQ(bytes_of(folder / "a.torrent.damaged-2"), "second");
    EXPECT_EQ(bytes_of(folder / "a.torrent.damaged-3"), "third");
    // A missing file fails with an error other than EEXIST, so set_aside stops at its first try.
    EXPECT_FALSE(engine::set_aside(folder / "missing").ok());
    fs::remove_all(folder);
}

}  // namespace
