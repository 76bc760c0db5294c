/*
 * Checks json_deeper_than against nesting limits, including brackets inside strings, stray closers
 * and a very long run of openers.
 */
#include "json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonDepth, CountsNestingOutsideStrings) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool deeper;
    };
    // Four openers with a limit of 3 is the shallowest input that counts as deeper.
    const Case cases[] = {
        {"[[[]]]", 3, false},
        {"[[[[]]]]", 3, true},
        {R"({"a":{"b":[1]}})", 3, false},
        {R"(["[[[[[[", "\"[[[[["])", 1, false},  // brackets inside strings, escaped quotes
        {"]]]][[", 2, false},                        // stray closers do not go below zero
        {std::string(100000, '['), 512, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::json_deeper_than(c.text, c.limit), c.deeper) << c.text.substr(0, 40);
}

}  // namespace
