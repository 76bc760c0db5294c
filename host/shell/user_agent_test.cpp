/*
 * Runs linux_user_agent over sample agents with machine x86_64, each paired with its expected
 * result: Mac and Windows rewrites, an untouched Linux agent, and both fallbacks.
 */
#include "user_agent.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

TEST(UserAgent, NamesLinuxWhereTheDefaultNamesAnotherSystem) {
    struct Case {
        std::string given, wanted;
    };
    // The last two cases reach the fixed fallback string: one has no parenthesis at all, the other
    // still names a Mac after its first part, (X11), is rewritten.
    const Case cases[] = {
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
         "Safari/605.1.15",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
         "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"},
        // Already Linux: left as WebKitGTK made it.
        {"Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)",
         "Mozilla/5.0 (X11; Ubuntu; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"},
        {"Macintosh", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"},
        {"Mozilla/5.0 (X11) Safari Macintosh", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::linux_user_agent(c.given, "x86_64"), c.wanted) << c.given;
}

}  // namespace
