/*
 * Runs kept_port over a fresh session folder per case with a draw fixed at 50001, so a drawn port
 * is told apart from a kept one, and checks that every bad file lands in port.damaged with its
 * content unchanged.
 */
#include "kept_port.hpp"

#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using engine_test::bytes_of;

TEST(KeptPort, IsDrawnOnceKeptAndReplacedOnlyWhenItIsNoPort) {
    struct Case {
        const char* label;
        const char* content;  // nullptr: no file
        int port;
        bool set_aside;
    };
    const Case cases[] = {
        {"no file yet: drawn and kept", nullptr, 50001, false},
        {"a kept port is used", "61234\n", 61234, false},
        {"the lowest and highest of the range", "49152", 49152, false},
        {"a port below the range is drawn anew", "80\n", 50001, true},
        {"above it", "65536\n", 50001, true},
        {"not a number", "port 6881", 50001, true},
        {"empty", "", 50001, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = engine_test::fresh_folder("tolvane-port");
        const fs::path session = folder / ".tolvane";
        fs::create_directories(session);
        if (c.content) std::ofstream(session / "port") << c.content;
        const auto kept = engine::kept_port(session, [] { return 50001; });
        EXPECT_EQ(kept.port, c.port);
        EXPECT_EQ(kept.trouble.empty(), !c.set_aside);
        EXPECT_EQ(fs::exists(session / "port.damaged"), c.set_aside);
        if (c.set_aside) EXPECT_EQ(bytes_of(session / "port.damaged"), c.content);
        // Whenever nothing usable was kept, the new file must hold the drawn port followed by a
        // line feed.
        if (!c.content || c.set_aside) EXPECT_EQ(bytes_of(session / "port"), "50001\n");
        fs::remove_all(folder);
    }
}

TEST(KeptPort, AFolderThatIsGoneIsNotMadeAgain) {
    const fs::path folder = engine_test::fresh_folder("tolvane-port");
    // With the fresh folder removed, .tolvane has no parent, so create_directory fails and so does
    // the write, yet the drawn port still comes back.
    fs::remove(folder);
    const auto kept = engine::kept_port(folder / ".tolvane", [] { return 50002; });
    EXPECT_EQ(kept.port, 50002);
    EXPECT_EQ(kept.trouble, "could not keep the port: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(folder));
}

TEST(KeptPort, DrawsFromTheDynamicRange) {
    // Two hundred draws only sample the range; they check its bounds, not how evenly ports spread.
    for (int i = 0; i < 200; ++i) {
        const int port = engine::draw_dynamic_port();
        ASSERT_GE(port, 49152);
        ASSERT_LE(port, 65535);
    }
}

}  // namespace
