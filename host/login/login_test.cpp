/*
 * Tests start against argument lists and checks the JSON text of login_launch. Log lines and hide
 * requests are recorded through a context whose callbacks write into a Seen.
 */
#include "login.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace host;

namespace {

struct Seen {
    std::vector<std::string> lines;
    int hides = 0;
};

// The callbacks capture seen by reference, so it must outlive every call to start made with this
// context.
login::StartContext context_for(std::vector<std::string> args, Seen& seen) {
    return login::StartContext{std::move(args), [&seen](const std::string& line) { seen.lines.push_back(line); },
                               [&seen] { ++seen.hides; }};
}

TEST(Login, OnlyTheLoginArgumentMakesALoginStart) {
    struct Case {
        std::vector<std::string> args;
        bool login;
    };
    // Only an exact, case-sensitive "--login" anywhere in the list counts; "--login=yes" and
    // "--Login" do not.
    const Case cases[] = {
        {{}, false},
        {{"/t/a.torrent"}, false},
        {{"--login"}, true},
        {{"/t/a.torrent", "--login"}, true},
        {{"--login=yes"}, false},
        {{"--Login"}, false},
    };
    for (const auto& c : cases) {
        login::Login state;
        Seen seen;
        login::start(state, context_for(c.args, seen));
        EXPECT_EQ(state.get(), c.login) << testing::PrintToString(c.args);
        EXPECT_EQ(seen.hides, c.login ? 1 : 0);
        // An ordinary start stays quiet; a login start says so once.
        EXPECT_EQ(seen.lines, c.login ? std::vector<std::string>{"started at login"} : std::vector<std::string>{});
    }
}

TEST(Login, LaunchAnswersTheFlagAndTheArgumentInThatOrder) {
    login::Login state;
    // ordered_json keeps keys in the order to_json sets them, so the dumped text checks that order
    // as well.
    auto before = nlohmann::ordered_json(login::login_launch(state));
    EXPECT_EQ(before.dump(), R"({"login":false,"argument":"--login"})");

    Seen seen;
    login::start(state, context_for({"--login"}, seen));
    auto after = nlohmann::ordered_json(login::login_launch(state));
    EXPECT_EQ(after.dump(), R"({"login":true,"argument":"--login"})");
}

}  // namespace
