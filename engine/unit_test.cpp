// Small pieces of the engine that are easier to pin down directly than over the pipes.
#include "alert_description.hpp"
#include "command_loop.hpp"
#include "event_writer.hpp"
#include "failure_kind.hpp"
#include "identity.hpp"

#include <gtest/gtest.h>

#include <libtorrent/version.hpp>

#include <stdexcept>
#include <system_error>

namespace {

// A part with anything besides digits, an empty part, a signed part or one too large to fit counts
// as 0; missing parts are 0, and parts after the third are ignored.
TEST(Identity, VersionNumbers) {
    struct Case {
        const char* version;
        std::array<int, 3> numbers;
    };
    const Case cases[] = {
        {"0.1.0", {0, 1, 0}},   {"1.2", {1, 2, 0}},       {"1.2.3-beta", {1, 2, 0}},
        {"", {0, 0, 0}},        {"7", {7, 0, 0}},         {"1.2.3.4", {1, 2, 3}},
        {"a.b.c", {0, 0, 0}},   {"1..3", {1, 0, 3}},      {"+1.-2.3", {0, 0, 3}},
        {"99999999999999999999.1", {0, 1, 0}},
    };
    // The streamed version string labels the failing case.
    for (const auto& c : cases) EXPECT_EQ(engine::version_numbers(c.version), c.numbers) << c.version;
}

// The client name joins name/version with libtorrent's own version.
TEST(Identity, ClientNameAndFingerprint) {
    EXPECT_EQ(engine::client_name("tolvane", "0.1.0"),
              std::string("tolvane/0.1.0 libtorrent/") + lt::version());
    EXPECT_EQ(engine::peer_fingerprint("0.1.0"), "-QV0100-");
    // A suffix after the third number changes the fingerprint as it changes version_numbers:
    // "1.2.3-beta" gives the same fingerprint as "1.2.0" would.
    EXPECT_EQ(engine::peer_fingerprint("1.2.3-beta"), "-QV1200-");
    EXPECT_EQ(engine::peer_fingerprint(""), "-QV0000-");
}

// Everything up to the last "::" before any template arguments is dropped, and so are the template
// arguments.
TEST(FailureKind, ShortTypeNames) {
    EXPECT_EQ(engine::short_type_name("boost::system::system_error"), "system_error");
    EXPECT_EQ(engine::short_type_name("std::runtime_error"), "runtime_error");
    EXPECT_EQ(engine::short_type_name("nlohmann::json_abi_v3_11_2::detail::type_error"), "type_error");
    EXPECT_EQ(engine::short_type_name("ns::holder<std::pair<int, int>>"), "holder");
    EXPECT_EQ(engine::short_type_name("int"), "int");
}

TEST(FailureKind, DescribesTheCaughtException) {
    // describe_current_failure is called inside the catch block, where a current exception exists.
    auto describe = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return engine::describe_current_failure();
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(describe([] { throw std::runtime_error("boom"); }), "runtime_error: boom");
    EXPECT_EQ(describe([] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); }),
              "system_error: Permission denied");
    // A thrown value that is no std::exception gives its type name and empty text.
    EXPECT_EQ(describe([] { throw 42; }), "int: ");
}

// event_line writes the event compactly on one line ending in a newline, keeping fields in
// insertion order and writing no byte above 0x7F.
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
    // Each text sits between two other fields, so a bad escape would also shift what follows.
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

TEST(AlertDescription, SocketTypeNamesFollowTheEnumeration) {
    const char* names[] = {"tcp", "socks5", "http", "utp", "i2p", "tcp_ssl", "socks5_ssl", "http_ssl", "utp_ssl"};
    // The names follow the enumeration's order, index for index.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(engine::socket_type_text(static_cast<lt::socket_type_t>(i)), names[i]);
}

TEST(AlertDescription, AFailureWhileDescribingBecomesTheAlertWithAFault) {
    // The describer throws after setting "nodes", and the resulting event has no nodes: what was
    // partly added is dropped and the fault text takes its place.
    const auto event = engine::guarded_alert_event(
        "dht_stats", [] { return std::string("DHT stats"); },
        [](engine::Event& e) {
            e["nodes"] = 3;
            throw std::out_of_range("bucket 9");
        });
    EXPECT_EQ(engine::event_line(event),
              R"({"event":"alert","type":"dht_stats","message":"DHT stats","fault":"out_of_range: bucket 9"})" "\n");
}

TEST(CommandLoop, AFailureInsideACommandIsOneErrorEventAndTheLoopGoesOn) {
    // The first event written fails, as a failing libtorrent call inside a handler would.
    std::vector<std::string> written;
    bool failed_once = false;
    // The writer throws on its first call; the next thing it writes is the error event about that
    // failure.
    engine::Engine engine([&](const engine::Event& event) {
        if (!failed_once) {
            failed_once = true;
            throw std::length_error("too long");
        }
        written.push_back(engine::event_line(event));
        return true;
    });
    // The first command's folders reply is lost, and only an error naming the failing command is
    // written in its place.
    EXPECT_EQ(engine.handle_line(R"({"command":"folders","folders":["a"]})"), engine::Next::read_on);
    EXPECT_EQ(engine.handle_line(R"({"command":"folders","folders":["b"]})"), engine::Next::read_on);
    // Whitespace around the command does not stop it being read, and quit ends the loop.
    EXPECT_EQ(engine.handle_line(R"( {"command":"quit"} )"), engine::Next::stop);
    EXPECT_EQ(written, (std::vector<std::string>{
                           R"({"event":"error","message":"length_error: too long","command":"folders"})" "\n",
                           R"({"event":"folders","folders":["b"]})" "\n"}));
}

}  // namespace
