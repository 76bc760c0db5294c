// Killing the program while it writes an exit file, 200 times at random moments: the file always
// holds the old text or the new one.
#include <gtest/gtest.h>
#include <testing/killed_writes.hpp>
#include <testing/testing.hpp>

#include <filesystem>
#include <random>

using namespace host;

TEST(ExitFileWrite, KilledAtRandomMomentsLeavesTheOldTextOrTheNewNeverAMix) {
    std::filesystem::path folder = testing_support::fresh_folder("desktop-killed");
    std::uint32_t seed = std::random_device{}();
    auto result = testing_support::kill_while_writing(WRITER, folder, 200, seed);
    std::filesystem::remove_all(folder);

    std::string torn;
    for (const std::string& line : result.torn) torn += "\n  " + line;
    EXPECT_TRUE(result.torn.empty()) << result.torn.size() << " of " << result.runs << " kills left neither text (seed " << seed
                                     << "):" << torn;
    // The kills fell on both sides of a completed write, so the moments did cover the writing.
    EXPECT_GT(result.held_old, 0);
    EXPECT_GT(result.held_new, 0);
    std::cout << result.runs << " kills (seed " << seed << "): old text " << result.held_old << ", new text " << result.held_new
              << ", neither " << result.torn.size() << ", temporary files left " << result.leftovers << std::endl;
}
