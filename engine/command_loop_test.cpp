/*
 * Shows that an exception inside a handler, here raised by the sink, becomes one error event and
 * the loop goes on with the next line.
 */
#include "command_loop.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(CommandLoop, AFailureInsideACommandIsOneErrorEventAndTheLoopGoesOn) {
    // The first event written fails, as a failing libtorrent call inside a handler would.
    std::vector<std::string> written;
    bool failed_once = false;
    engine::Engine engine([&](const engine::Event& event) {
        if (!failed_once) {
            failed_once = true;
            // This throw comes from the first folders reply; run_command catches it and emits the
            // error, which this sink, now past its failure, records.
            throw std::length_error("too long");
        }
        written.push_back(engine::event_line(event));
        return true;
    });
    EXPECT_EQ(engine.handle_line(R"({"command":"folders","folders":["a"]})"), engine::Next::read_on);
    EXPECT_EQ(engine.handle_line(R"({"command":"folders","folders":["b"]})"), engine::Next::read_on);
    // Spaces around the JSON still let quit be recognized.
    EXPECT_EQ(engine.handle_line(R"( {"command":"quit"} )"), engine::Next::stop);
    EXPECT_EQ(written, (std::vector<std::string>{
                           R"({"event":"error","message":"length_error: too long","command":"folders"})" "\n",
                           R"({"event":"folders","folders":["b"]})" "\n"}));
}

}  // namespace
