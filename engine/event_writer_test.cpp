/*
 * Checks the wire form of one string field for plain, multi-byte, beyond-U+FFFF, control, quoted
 * and invalid UTF-8 text. The array after it confirms compact output and kept key order.
 */
#include "event_writer.hpp"

#include <gtest/gtest.h>

namespace {

TEST(EventLine, CompactPureAsciiWithEscapes) {
    struct Case {
        const char* label;
        std::string text;
        std::string wire;
    };
    const Case cases[] = {
        {"plain", "abc", R"("abc")"},
        {"Latin-1", "\xC3\xB8", R"("\u00f8")"},
        {"beyond U+FFFF as a surrogate pair", "\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"control characters and DEL", "\t\x01\x7F", R"("\t\u0001\u007f")"},
        {"quotes and backslashes", "\"\\/", R"("\"\\/")"},
        {"invalid UTF-8 replaced, not fatal", "a\xFFz", R"("a\ufffdz")"},
    };
    for (const auto& c : cases) {
        engine::Event event;
        event["event"] = "x";
        event["text"] = c.text;
        event["list"] = {1, 2};
        EXPECT_EQ(engine::event_line(event),
                  std::string(R"({"event":"x","text":)") + c.wire + R"(,"list":[1,2]})" + "\n")
            << c.label;
    }
}

}  // namespace
