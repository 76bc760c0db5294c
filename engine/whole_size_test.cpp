/*
 * Runs take_whole_size on real files in fresh temporary folders. One storage mixes a file with
 * content already in it, a pad file, a nested file, an empty file and a file longer than its
 * torrent size; another has a plain file where the storage needs a folder.
 */
#include "whole_size.hpp"

#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using engine_test::bytes_of;

TEST(WholeSize, EveryFileTakesItsSizeAndWhatIsThereStays) {
    const fs::path folder = engine_test::fresh_folder("tolvane-whole-size");
    lt::file_storage files;
    files.add_file("t/a.bin", 300000);
    files.add_file("t/.pad/4000", 4000, lt::file_storage::flag_pad_file);
    files.add_file("t/deep/b.bin", 5000);
    files.add_file("t/empty.bin", 0);
    files.add_file("t/larger.bin", 10);
    fs::create_directories(folder / "t");
    // These first 12 bytes must still be there after the space is reserved.
    std::ofstream(folder / "t" / "a.bin", std::ios::binary) << "already here";
    // This file holds more than the 10 bytes the torrent gives it.
    std::ofstream(folder / "t" / "larger.bin", std::ios::binary) << "longer than the torrent says";

    const engine::TransferTrouble trouble = engine::take_whole_size(files, folder.string());
    EXPECT_EQ(trouble.error, "");
    EXPECT_EQ(fs::file_size(folder / "t" / "a.bin"), 300000u);
    EXPECT_EQ(bytes_of(folder / "t" / "a.bin").substr(0, 12), "already here");
    EXPECT_EQ(fs::file_size(folder / "t" / "deep" / "b.bin"), 5000u);
    // Nothing is ever cut short, and what libtorrent makes itself or never writes is not made.
    EXPECT_EQ(bytes_of(folder / "t" / "larger.bin"), "longer than the torrent says");
    EXPECT_FALSE(fs::exists(folder / "t" / ".pad"));
    EXPECT_FALSE(fs::exists(folder / "t" / "empty.bin"));
}

TEST(WholeSize, AFileThatCannotBeMadeIsNamedWithTheSystemsWords) {
    const fs::path folder = engine_test::fresh_folder("tolvane-whole-size");
    lt::file_storage files;
    files.add_file("t/first.bin", 100);
    files.add_file("t/in/second.bin", 100);
    fs::create_directories(folder / "t");
    // The plain file makes creating the folder for second.bin fail with ENOTDIR.
    std::ofstream(folder / "t" / "in") << "a file where the torrent has a folder";

    const engine::TransferTrouble trouble = engine::take_whole_size(files, folder.string());
    EXPECT_EQ(trouble.error, "Not a directory");
    EXPECT_EQ(trouble.file, "t/in/second.bin");
    // The file before the failing one already has its full size, so earlier work is not undone.
    EXPECT_EQ(fs::file_size(folder / "t" / "first.bin"), 100u);
}

}  // namespace
