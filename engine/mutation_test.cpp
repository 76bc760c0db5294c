// Randomised bad input over the real binary: lines made by mutating real commands. Every line that
// is not empty must get its reply, and the engine must outlive them all.
#include "line_text.hpp"
#include "test_support/engine_process.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using engine_test::EngineProcess;
using engine_test::Json;
using namespace std::chrono_literals;

// How many replies a line must get from an engine without a session; nothing for lines the test
// does not send (quit would end the engine, session would open sockets).
std::optional<std::size_t> replies_expected(const std::string& line) {
    const auto text = engine::clean_line(line).utf8;
    if (text.empty()) return 0;
    // A byte order mark left after the first is not JSON, though the parser here would skip it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return 1;
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_object() && value.contains("command") && value["command"].is_string()) {
        const std::string name = value["command"];
        if (name == "quit" || name == "session") return std::nullopt;
        if (name == "poll" || name == "stats" || name == "stop") return 0;
    }
    return 1;
}

std::string mutate(std::string line, std::mt19937& random) {
    static const std::string pieces[] = {"\"", "{", "}", "[", "]", ",", ":", "\\", "\\u", "\xEF\xBB\xBF", "\xFF",
                                         "\xC3", "\xF0\x9F\x98\x80", "\r", " ", "\t", "null", "true", "1e3",
                                         "-0", "\"command\"", "\"init\"", "\"add\"", "\"read\"", std::string(1, '\0')};
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = line.empty() ? 0 : random() % (line.size() + 1);
        switch (random() % 4) {
            case 0: line.insert(at, pieces[random() % std::size(pieces)]); break;
            case 1: if (at < line.size()) line.erase(at, 1 + random() % 8); break;
            case 2: if (at < line.size()) line[at] = static_cast<char>(random() % 256); break;
            default: line = line.substr(0, at) + line.substr(random() % (line.size() + 1)); break;
        }
    }
    // A line feed inside would make two lines; the test counts replies per line.
    for (char& c : line)
        if (c == '\n') c = ' ';
    return line;
}

TEST(Mutation, EveryLineGetsItsReplyAndTheEngineSurvives) {
    const std::string seeds[] = {
        R"({"command":"init","name":"tolvane","paths":{"data":"/d","state":"/s"},"version":"0.1.0"})",
        R"({"command":"folders","folders":["/a","/b"]})",
        R"({"command":"read","path":"/nonexistent.torrent"})",
        R"({"command":"add","path":"/x.torrent"})",
        R"({"command":"poll"})",
        R"({"command":"stats"})",
        R"({"command":"stop"})",
        R"(["command","init"])",
    };
    std::mt19937 random(20261216);
    EngineProcess engine;
    int sent = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string line = mutate(seeds[random() % std::size(seeds)], random);
        const auto expected = replies_expected(line);
        if (!expected) continue;
        engine.write(line + "\n");
        const auto replies = engine.replies_until_marker();
        ++sent;
        ASSERT_EQ(replies.size(), *expected) << "line: " << Json(line).dump(-1, ' ', true, Json::error_handler_t::replace);
        for (const auto& reply : replies) {
            for (char c : reply) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << reply;
            const Json event = Json::parse(reply);
            ASSERT_TRUE(event.is_object());
            ASSERT_EQ(event.begin().key(), "event");
        }
    }
    EXPECT_GT(sent, 2000);
    engine.close_input();
    EXPECT_EQ(engine.wait(10s), 0);
}

}  // namespace
