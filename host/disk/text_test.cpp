/*
 * Checks the UTF-8 validity test and lossy decoding against a table of byte strings. Each case
 * gives whether the bytes are valid and the exact output expected after replacement.
 */
#include "text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf8IsCheckedStrictly) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    // Valid input must come back unchanged. For an invalid case, the expected lossy text shows how
    // many replacements its bytes produce.
    const Case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
        {"\xC3", false, "\xEF\xBF\xBD"},                           // cut short
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        // Streaming the bytes after each check names the failing case in the test output.
        EXPECT_EQ(disk::valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(disk::lossy_utf8(c.bytes), c.lossy) << c.bytes;
    }
}

}  // namespace
