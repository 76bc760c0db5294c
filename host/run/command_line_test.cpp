/*
 * Checks that --automation is recognized in any position and never kept, and that other arguments,
 * even flags such as --login, pass through in order.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

TEST(CommandLine, AutomationIsTheProgramsOwnFlagAndNeverAnArgumentToOpen) {
    const char* argv[] = {"tolvane", "/tmp/a.torrent", "--automation", "magnet:?xt=urn:btih:00", "--login"};
    auto line = run::read_command_line(5, argv);
    EXPECT_TRUE(line.automation);
    EXPECT_EQ(line.rest, (std::vector<std::string>{"/tmp/a.torrent", "magnet:?xt=urn:btih:00", "--login"}));

    // With only the program's name there is nothing to keep.
    const char* plain[] = {"tolvane"};
    auto none = run::read_command_line(1, plain);
    EXPECT_FALSE(none.automation);
    EXPECT_TRUE(none.rest.empty());
}

}  // namespace
