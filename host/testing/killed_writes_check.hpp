// The one check both ways of writing a file whole must pass: killed 200 times at random moments
// while writing, the file holds the old text or the new one, never a mix.
#pragma once

#include <gtest/gtest.h>
#include <testing/killed_writes.hpp>
#include <testing/testing.hpp>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

namespace host::testing_support {

inline void expect_never_torn(const std::string& writer, std::string_view what) {
    std::filesystem::path folder = fresh_folder(what);
    std::uint32_t seed = std::random_device{}();
    auto result = kill_while_writing(writer, folder, 200, seed);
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

}  // namespace host::testing_support
