// The protocol as the host sees it: the real engine binary, lines in and lines out.
#include "test_support/engine_process.hpp"

#include <gtest/gtest.h>

#include <libtorrent/settings_pack.hpp>
#include <libtorrent/version.hpp>

#include <tolvane/config.hpp>

namespace {

using engine_test::EngineProcess;
using engine_test::Json;
using namespace std::chrono_literals;

// Builds the exact text of an error event, message first and the rest appended as
// already-serialised members, so cases compare whole lines byte for byte.
std::string error_line(const std::string& message, const std::string& rest) {
    return R"({"event":"error","message":")" + message + "\"" + rest + "}";
}

// Every refused session command in these tests answers with this single line, whatever the bad
// port was.
const std::string port_error = error_line("a session needs a port from 1 to 65535", R"(,"command":"session")");

struct LineCase {
    const char* label;
    std::string input;  // raw bytes; the marker line that follows ends it
    std::vector<std::string> expected;
};

TEST(Protocol, AnswersEachLineExactly) {
    std::string long_malformed;
    for (int i = 0; i < 500; ++i) long_malformed += "\xC3\xA9";  // 500 characters, 1000 bytes
    std::string first_200;
    for (int i = 0; i < 200; ++i) first_200 += "\\u00e9";
    // Six hundred levels of nesting: enough that the line is answered as malformed json with its
    // first 200 characters echoed.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // Copying or writing back a value this deep recurses once per level and overflows the stack.
    const std::string very_deep =
        "{\"command\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";

    // In the million-deep case the echo still stops at 200 characters: the 11 characters of
    // {"command": leave room for 189 openers. A second byte order mark, or one after white space,
    // survives cleaning as U+FEFF and so fails to parse.
    const LineCase cases[] = {
        {"an empty line", "", {}},
        {"a line of spaces", "   \t  ", {}},
        {"a line holding only a byte order mark", "\xEF\xBB\xBF", {}},
        {"a byte order mark and a carriage return around a command",
         "\xEF\xBB\xBF{\"command\":\"folders\",\"folders\":[]}\r", {R"({"event":"folders","folders":[]})"}},
        {"a second byte order mark is not JSON",
         "\xEF\xBB\xBF\xEF\xBB\xBF{\"command\":\"folders\",\"folders\":[]}",
         {error_line("malformed json", R"(,"line":"\ufeff{\"command\":\"folders\",\"folders\":[]}")")}},
        {"a byte order mark after white space is not JSON",
         " \xEF\xBB\xBF{\"command\":\"folders\",\"folders\":[]}",
         {error_line("malformed json", R"(,"line":"\ufeff{\"command\":\"folders\",\"folders\":[]}")")}},
        {"invalid UTF-8 inside valid JSON becomes U+FFFD",
         "{\"command\":\"folders\",\"folders\":[\"a\xFF" "b\"]}", {R"({"event":"folders","folders":["a\ufffdb"]})"}},
        {"invalid UTF-8 in malformed JSON is kept in line", "not json \xC3",
         {error_line("malformed json", R"(,"line":"not json \ufffd")")}},
        {"a malformed line of 500 characters gives its first 200", long_malformed,
         {error_line("malformed json", ",\"line\":\"" + first_200 + "\"")}},
        {"nesting too deep to echo back is malformed", deep,
         {error_line("malformed json", ",\"line\":\"" + std::string(200, '[') + "\"")}},
        {"nesting a million deep does not bring the engine down", very_deep,
         {error_line("malformed json", ",\"line\":\"{\\\"command\\\":" + std::string(189, '[') + "\"")}},
        {"a JSON array", "[1,2]", {error_line("unknown command", R"(,"command":null)")}},
        {"a JSON text that says quit is not a command", "\"quit\"", {error_line("unknown command", R"(,"command":null)")}},
        {"an object without command", R"({"name":"x"})", {error_line("unknown command", R"(,"command":null)")}},
        {"a command that is a number", R"({"command":5})", {error_line("unknown command", R"(,"command":5)")}},
        {"a command that is an object", R"({"command":{"a":[true]}})", {error_line("unknown command", R"(,"command":{"a":[true]})")}},
        {"a command nobody handles", R"({"command":"launch"})", {error_line("unknown command", R"(,"command":"launch")")}},
        {"folders drops items that are not text",
         R"({"command":"folders","folders":["/a","/b",3,null]})", {R"({"event":"folders","folders":["/a","/b"]})"}},
        {"folders that are not a list count as none", R"({"command":"folders","folders":"/a"})",
         {R"({"event":"folders","folders":[]})"}},
        {"non-ASCII folders come back escaped", "{\"command\":\"folders\",\"folders\":[\"\xC3\xB8\xF0\x9F\x98\x80\"]}",
         {R"({"event":"folders","folders":["\u00f8\ud83d\ude00"]})"}},
        {"add before session", R"({"command":"add","path":"/tmp/x.torrent"})",
         {error_line("no session to add a torrent to", R"(,"command":"add")")}},
        {"read of a missing file", R"({"command":"read","path":"/nonexistent/x.torrent"})",
         {error_line("not a torrent file: No such file or directory", R"(,"command":"read","path":"/nonexistent/x.torrent")")}},
        {"read without a path", R"({"command":"read"})",
         {error_line("not a torrent file: No such file or directory", R"(,"command":"read","path":null)")}},
        {"read of a path with a NUL in it is refused, not cut short", R"({"command":"read","path":"/etc/hostname\u0000.torrent"})",
         {error_line("not a torrent file: Invalid argument", R"(,"command":"read","path":"/etc/hostname\u0000.torrent")")}},
        {"session without a port", R"({"command":"session"})", {port_error}},
        {"poll, stats and stop without a session say nothing",
         "{\"command\":\"poll\"}\n{\"command\":\"stats\"}\n{\"command\":\"stop\"}", {}},
    };
    // One engine process serves every case in turn, so each case also shows that the ones before
    // it left the engine answering.
    EngineProcess engine;
    for (const auto& c : cases) {
        engine.write(c.input);
        // Replies are gathered per case up to the marker, so a case that expects nothing still
        // shows the engine wrote nothing for its input.
        EXPECT_EQ(engine.replies_until_marker(), c.expected) << c.label;
    }
    // Closing standard input is end of input for the engine, which must then exit with status 0.
    engine.close_input();
    EXPECT_EQ(engine.wait(10s), 0);
}

// Opens a session on a free port, then sends out-of-range, fractional, textual and otherwise
// mistyped ports, each of which must be refused without replacing that session.
TEST(Protocol, BadPortsLeaveTheRunningSessionRunning) {
    EngineProcess engine;
    const int port = EngineProcess::free_port();
    engine.send({{"command", "session"}, {"port", port}});
    EXPECT_EQ(engine.replies_until_marker(),
              std::vector<std::string>{R"({"event":"session","port":)" + std::to_string(port) + "}"});
    // The list covers zero, just above 65535, a negative, a port as text, fractional and exponent
    // forms, a boolean, null, an array and a number beyond 64 bits.
    for (const char* bad : {"0", "65536", "-1", "\"80\"", "1.5", "true", "1e3", "80.0", "null", "[80]",
                            "100000000000000000000"}) {
        engine.write(std::string(R"({"command":"session","port":)") + bad + "}\n");
        EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{port_error}) << bad;
    }
    // The first session is still there: stop finds it.
    engine.send({{"command", "stop"}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{R"({"event":"stopped"})"});
    // A second stop finds no session and, as without one, answers nothing.
    engine.send({{"command", "stop"}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{});
}

// Sends init with a non-ASCII name and checks the ready event: every byte is ASCII, members come
// in a fixed order, and the identity matches what version 0.1.0 yields.
TEST(Protocol, ReadyDescribesTheEngine) {
    EngineProcess engine;
    engine.write("{\"command\":\"init\",\"name\":\"t\xC3\xB8lvane\",\"paths\":{\"data\":\"/d\",\"state\":\"/s\"},\"version\":\"0.1.0\"}\n");
    const auto lines = engine.replies_until_marker();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    for (char c : line) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << line;
    EXPECT_NE(line.find(R"("client":"t\u00f8lvane/0.1.0 libtorrent/)"), std::string::npos) << line;

    const Json ready = Json::parse(line);
    std::vector<std::string> keys;
    for (const auto& item : ready.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"event", "libtorrent", "webtorrent", "runtime", "frozen", "client",
                                              "fingerprint", "centralized_servers", "paths"}));
    EXPECT_EQ(ready["event"], "ready");
    EXPECT_EQ(ready["libtorrent"], lt::version());
    // webtorrent is true exactly when the linked libtorrent knows the webtorrent_stun_server
    // setting; setting_by_name answers a negative number otherwise.
    EXPECT_EQ(ready["webtorrent"], lt::setting_by_name("webtorrent_stun_server") >= 0);
    EXPECT_NE(ready["runtime"].get<std::string>().find("C++20"), std::string::npos);
    EXPECT_EQ(ready["frozen"], true);
    EXPECT_EQ(ready["client"], std::string("t\xC3\xB8lvane/0.1.0 libtorrent/") + lt::version());
    EXPECT_EQ(ready["fingerprint"], "-QV0100-");
    EXPECT_EQ(ready["paths"], Json({{"data", "/d"}, {"state", "/s"}}));

    const Json& servers = ready["centralized_servers"];
    std::vector<std::string> lists;
    for (const auto& item : servers.items()) lists.push_back(item.key());
    EXPECT_EQ(lists, (std::vector<std::string>{"stun", "dht", "trackers"}));
    // Each list starts with servers under the configured domain and goes on with others checked
    // only by port or scheme, so their hosts are not fixed here.
    const std::string own = std::string(tolvane::config::domain);
    auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    ASSERT_EQ(servers["stun"].size(), 3u);
    EXPECT_EQ(servers["stun"][0], "stun." + own + ":3478");
    EXPECT_TRUE(ends_with(servers["stun"][1], ":3478"));
    EXPECT_TRUE(ends_with(servers["stun"][2], ":19302"));
    ASSERT_EQ(servers["dht"].size(), 3u);
    EXPECT_EQ(servers["dht"][0], "dht." + own + ":51420");
    EXPECT_TRUE(ends_with(servers["dht"][1], ":25401"));
    EXPECT_TRUE(ends_with(servers["dht"][2], ":6881"));
    ASSERT_EQ(servers["trackers"].size(), 6u);
    EXPECT_EQ(servers["trackers"][0], "udp://tracker." + own + ":443/announce");
    EXPECT_EQ(servers["trackers"][1], "https://tracker." + own + "/announce");
    EXPECT_EQ(servers["trackers"][2], "wss://tracker." + own);
    EXPECT_EQ(servers["trackers"][3].get<std::string>().rfind("wss://", 0), 0u);
    EXPECT_EQ(servers["trackers"][4].get<std::string>().rfind("wss://", 0), 0u);
    EXPECT_TRUE(ends_with(servers["trackers"][5], ":1337/announce"));
    EXPECT_EQ(servers["trackers"][5].get<std::string>().rfind("udp://", 0), 0u);
    // Every server is named by host name, never by a literal address.
    for (const auto& list : servers)
        for (const auto& entry : list) {
            // The host is what remains after the scheme and before the first colon or slash; it
            // must hold a lower-case letter, which a dotted numeric address never does.
            std::string host = entry.get<std::string>();
            if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
            host = host.substr(0, host.find_first_of(":/"));
            EXPECT_NE(host.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << entry;
        }

    // init again replaces all three; no keys at all means empty texts and no paths.
    engine.send({{"command", "init"}});
    // An init without keys still answers ready: the empty name and version give "/ libtorrent/"
    // and the fingerprint -QV0000-.
    const Json again = Json::parse(engine.replies_until_marker().at(0));
    EXPECT_EQ(again["client"], std::string("/ libtorrent/") + lt::version());
    EXPECT_EQ(again["fingerprint"], "-QV0000-");
    EXPECT_EQ(again["paths"], Json::object());
    // A numeric name is written as its digits, while paths given as a list instead of an object
    // come back as an empty object.
    engine.send({{"command", "init"}, {"name", 5}, {"version", "1.2"}, {"paths", {1, 2}}});
    const Json third = Json::parse(engine.replies_until_marker().at(0));
    EXPECT_EQ(third["client"], std::string("5/1.2 libtorrent/") + lt::version());
    EXPECT_EQ(third["fingerprint"], "-QV1200-");
    EXPECT_EQ(third["paths"], Json::object());
}

// Covers four ways out: quit, end of input after an unterminated last line, quit with an open
// session, and output that nobody reads.
TEST(Protocol, QuitAndEndOfInputEndTheEngineQuietly) {
    {
        EngineProcess engine;
        // The init after quit must never be answered: output ends and no line arrives afterwards.
        engine.write("{\"command\":\"quit\"}\n{\"command\":\"init\"}\n");
        EXPECT_TRUE(engine.output_ended(10s));
        EXPECT_EQ(engine.read_line(100ms), std::nullopt);
        EXPECT_EQ(engine.wait(10s), 0);
    }
    {
        // A last line without a line feed still counts.
        EngineProcess engine;
        engine.write("{\"command\":\"folders\",\"folders\":[\"x\"]}");
        engine.close_input();
        EXPECT_EQ(engine.read_line(10s), R"({"event":"folders","folders":["x"]})");
        EXPECT_TRUE(engine.output_ended(10s));
        EXPECT_EQ(engine.wait(10s), 0);
    }
    {
        // A session open at quit is closed on the way out.
        EngineProcess engine;
        // The session opened here must be closed on the way out; the longer wait leaves time for
        // that.
        engine.send({{"command", "session"}, {"port", EngineProcess::free_port()}});
        ASSERT_EQ(engine.replies_until_marker().size(), 1u);
        engine.send({{"command", "quit"}});
        EXPECT_EQ(engine.wait(20s), 0);
    }
    {
        // Nobody reads the output any more: the engine ends without a fuss.
        EngineProcess engine;
        // With the output closed, the engine's writes fail instead of raising SIGPIPE, and it must
        // still exit with status 0.
        engine.close_output();
        engine.write("{\"command\":\"init\"}\n{\"command\":\"init\"}\n");
        EXPECT_EQ(engine.wait(10s), 0);
    }
}

}  // namespace
