/*
 * Checks each branch of user_folder: a named folder wins, a null or empty name falls back under
 * home, and an empty home gives none.
 */
#include "user_folders.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

TEST(UserFolders, TheDesktopsNameWinsAndTheHomeFolderStandsInForNone) {
    EXPECT_EQ(shell::user_folder("/home/ana/Fetched", "/home/ana", "Downloads"), "/home/ana/Fetched");
    EXPECT_EQ(shell::user_folder(nullptr, "/home/ana", "Downloads"), "/home/ana/Downloads");
    EXPECT_EQ(shell::user_folder("", "/home/ana", "Documents"), "/home/ana/Documents");
    EXPECT_EQ(shell::user_folder(nullptr, "", "Documents"), std::nullopt);
}

}  // namespace
