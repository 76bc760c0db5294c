#include "plinth/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, InvalidSequencesBecomeOneReplacementEach) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";
    for (const Case& c : {
             Case{"", true, ""},
             Case{"plain", true, "plain"},
             Case{"caf\xC3\xA9 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
             Case{"a\xFF" "b", false, "a" + r + "b"},
             Case{"\xC3", false, r},                            // cut short
             Case{"\xE2\x82" "x", false, r + "x"},              // a cut-off sequence is one replacement
             Case{"\xE2\x82", false, r},                        // also at the very end
             Case{"\xC0\xAF", false, r + r},                    // overlong forms are never valid
             Case{"\xED\xA0\x80", false, r + r + r},            // nor are surrogates
             Case{"\xF4\x90\x80\x80", false, r + r + r + r},    // nor anything past U+10FFFF
         }) {
        EXPECT_EQ(plinth::valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(plinth::lossy_utf8(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
