// The engine's libtorrent session over the real binary: torrents made with create_torrent, a
// session on loopback, its alerts and statistics.
#include "test_support/engine_process.hpp"
#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using engine_test::EngineProcess;
using engine_test::Json;
using engine_test::TorrentKind;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test gets a fresh folder from SetUp that TearDown removes, and drives a real engine process
// through EngineProcess.
class Session : public ::testing::Test {
protected:
    void SetUp() override { folder_ = engine_test::fresh_folder("tolvane-engine-session"); }
    void TearDown() override { fs::remove_all(folder_); }

    // Keys come out in the event's own iteration order, so comparing these vectors checks the
    // order the engine writes them in as well.
    static std::vector<std::string> keys_of(const Json& event) {
        std::vector<std::string> keys;
        for (const auto& item : event.items()) keys.push_back(item.key());
        return keys;
    }

    // The expected reply is compared as an exact string, so the keys are inserted here in the
    // engine's order: event, path, name, v1, v2, size, files.
    static std::string description(const char* event, const engine_test::MadeTorrent& made, int files) {
        Json expected;
        expected["event"] = event;
        expected["path"] = made.file.string();
        expected["name"] = made.name;
        expected["v1"] = made.v1;
        expected["v2"] = made.v2;
        expected["size"] = made.size;
        expected["files"] = files;
        return expected.dump();
    }

    fs::path folder_;
};

TEST_F(Session, ReadDescribesV1V2AndHybridTorrents) {
    struct Case {
        TorrentKind kind;
        const char* name;
        std::vector<std::int64_t> sizes;
    };
    // libtorrent counts the padding files that align v2 files to pieces in both size and files;
    // whole-piece sizes keep them out, so the counts here are the files the test wrote.
    const Case cases[] = {
        {TorrentKind::v1, "only-v1", {40000, 1234}},
        {TorrentKind::v2, "only-v2", {65536}},
        {TorrentKind::hybrid, "hybrid", {32768, 16384, 16384}},
    };
    EngineProcess engine;
    // One engine process answers all three reads in turn; read needs no session.
    for (const auto& c : cases) {
        const auto made = engine_test::make_torrent(folder_, c.name, c.kind, c.sizes);
        // A v2-only torrent has no v1 hash and a v1-only one has no v2 hash, while a hybrid has
        // both.
        EXPECT_EQ(made.v1.empty(), c.kind == TorrentKind::v2);
        EXPECT_EQ(made.v2.empty(), c.kind == TorrentKind::v1);
        engine.send({{"command", "read"}, {"path", made.file.string()}});
        EXPECT_EQ(engine.replies_until_marker(),
                  std::vector<std::string>{description("read", made, static_cast<int>(c.sizes.size()))})
            << c.name;
    }
}

TEST_F(Session, ReadAndAddReportLibtorrentsReasonForABadFile) {
    const fs::path not_torrent = folder_ / "notes.torrent";
    // Plain text, so libtorrent refuses to parse it.
    std::ofstream(not_torrent) << "just some text";
    EngineProcess engine;
    engine.send({{"command", "read"}, {"path", not_torrent.string()}});
    auto lines = engine.replies_until_marker();
    ASSERT_EQ(lines.size(), 1u);
    Json error = Json::parse(lines[0]);
    EXPECT_EQ(keys_of(error), (std::vector<std::string>{"event", "message", "command", "path"}));
    const std::string message = error["message"];
    // The message starts with this fixed prefix and carries libtorrent's reason after it, which
    // the next check requires to be non-empty.
    EXPECT_EQ(message.rfind("not a torrent file: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("not a torrent file: ").size());
    EXPECT_EQ(error["path"], not_torrent.string());

    // add needs a session, so one is opened on a free port first.
    engine.send({{"command", "session"}, {"port", EngineProcess::free_port()}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    engine.send({{"command", "add"}, {"path", not_torrent.string()}});
    lines = engine.replies_until_marker();
    ASSERT_EQ(lines.size(), 1u);
    error = Json::parse(lines[0]);
    // add reports the same libtorrent reason as read, after its own prefix.
    EXPECT_EQ(error["message"], "could not add the torrent: " + message.substr(std::string("not a torrent file: ").size()));
    EXPECT_EQ(error["command"], "add");
    EXPECT_EQ(error["path"], not_torrent.string());

    // A path that is not a string is still answered with an error, and the error echoes the value
    // 7 as it was given.
    engine.send({{"command", "add"}, {"path", 7}});
    error = Json::parse(engine.replies_until_marker().at(0));
    EXPECT_EQ(error["message"], "could not add the torrent: No such file or directory");
    EXPECT_EQ(error["path"], 7);
}

TEST_F(Session, AddsTorrentsInUploadModeWithoutWritingData) {
    const fs::path save = engine_test::fresh_folder("tolvane-engine-save");
    const auto made = engine_test::make_torrent(folder_, "probe-" + save.filename().string(), TorrentKind::hybrid, {16384});
    // The engine saves into the system's temporary folder; point that at a folder of our own.
    ::setenv("TMPDIR", save.c_str(), 1);
    EngineProcess engine;
    ::unsetenv("TMPDIR");
    engine.send({{"command", "session"}, {"port", EngineProcess::free_port()}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    engine.send({{"command", "add"}, {"path", made.file.string()}});
    // A single 16384-byte file, so the description counts one file.
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{description("added", made, 1)});
    // Adding the same torrent again is not an error to libtorrent: it answers the torrent it has.
    engine.send({{"command", "add"}, {"path", made.file.string()}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{description("added", made, 1)});
    std::vector<Json> seen;
    // Waits for either alert type before the pause below, which gives any write time to show up in
    // the folder.
    engine.poll_until([](const Json& e) { return e["type"] == "torrent_added" || e["type"] == "add_torrent"; }, 10s, &seen);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(fs::is_empty(save)) << "upload mode must not write the torrent's data";
    fs::remove_all(save);
}

TEST_F(Session, ReportsListeningSocketsAndStatistics) {
    EngineProcess engine;
    const int port = EngineProcess::free_port();
    engine.send({{"command", "session"}, {"port", port}});
    // The session event echoes the requested port.
    EXPECT_EQ(engine.replies_until_marker(),
              std::vector<std::string>{R"({"event":"session","port":)" + std::to_string(port) + "}"});

    std::vector<Json> seen;
    // seen collects the events passed over while waiting for the TCP listen_succeeded.
    const auto listening = engine.poll_until(
        [](const Json& e) { return e["type"] == "listen_succeeded" && e["socket"] == "tcp"; }, 10s, &seen);
    ASSERT_TRUE(listening) << "no listen_succeeded";
    EXPECT_EQ(keys_of(*listening), (std::vector<std::string>{"event", "type", "message", "address", "port", "socket"}));
    EXPECT_EQ((*listening)["port"], port);
    // libtorrent listens on each local address in turn: on loopback only, 127.0.0.1 and ::1.
    const std::string address = (*listening)["address"];
    // in6_addr is large enough for either family's parsed form.
    in6_addr parsed;
    EXPECT_TRUE(::inet_pton(AF_INET, address.c_str(), &parsed) == 1 || ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1)
        << address;
    // Every event passed over must be an alert with "event" as its first key and a string type.
    for (const auto& e : seen) {
        EXPECT_EQ(e.begin().key(), "event");
        EXPECT_EQ(e["event"], "alert");
        EXPECT_TRUE(e["type"].is_string());
    }

    // stats has no reply of its own; its results arrive later as alerts.
    engine.send({{"command", "stats"}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{});
    seen.clear();
    const auto stats = engine.poll_until([](const Json& e) { return e["type"] == "session_stats"; }, 10s, &seen);
    ASSERT_TRUE(stats);
    EXPECT_EQ(keys_of(*stats), (std::vector<std::string>{"event", "type", "values"}));
    const Json& values = (*stats)["values"];
    // More than 100 counters, and every one of them must be an integer.
    EXPECT_GT(values.size(), 100u);
    for (const auto& [name, value] : values.items()) EXPECT_TRUE(value.is_number_integer()) << name;
    EXPECT_TRUE(values.contains("net.recv_bytes"));
    EXPECT_TRUE(values.contains("dht.dht_nodes"));

    // dht_stats may already be among the events collected while waiting for session_stats;
    // otherwise up to 5 more seconds are spent waiting for it.
    auto dht = std::find_if(seen.begin(), seen.end(), [](const Json& e) { return e["type"] == "dht_stats"; });
    if (dht == seen.end()) {
        const auto later = engine.poll_until([](const Json& e) { return e["type"] == "dht_stats"; }, 5s, &seen);
        ASSERT_TRUE(later) << "no dht_stats";
        dht = std::find(seen.begin(), seen.end(), *later);
    }
    EXPECT_EQ(keys_of(*dht), (std::vector<std::string>{"event", "type", "message", "nodes", "buckets", "requests"}));
    EXPECT_TRUE((*dht)["nodes"].is_number_integer());
    EXPECT_TRUE((*dht)["buckets"].is_number_integer());
    EXPECT_TRUE((*dht)["requests"].is_number_integer());

    // A second session replaces the first, on its own port.
    const int second = EngineProcess::free_port();
    // The next listen_succeeded of any socket must be on the second session's port.
    engine.send({{"command", "session"}, {"port", second}});
    EXPECT_EQ(engine.replies_until_marker(),
              std::vector<std::string>{R"({"event":"session","port":)" + std::to_string(second) + "}"});
    const auto moved = engine.poll_until(
        [](const Json& e) { return e["type"] == "listen_succeeded"; }, 10s, nullptr);
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["port"], second);
}

TEST_F(Session, ATakenPortIsNotACommandFailure) {
    // Something else listens on every IPv4 address at the port.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port is zero, so bind picks a free port, which getsockname then reads back.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof any;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&any), &length);
    const int port = ntohs(any.sin_port);

    EngineProcess engine;
    engine.send({{"command", "session"}, {"port", port}});
    // The session event still reports the port that was asked for.
    EXPECT_EQ(engine.replies_until_marker(),
              std::vector<std::string>{R"({"event":"session","port":)" + std::to_string(port) + "}"});
    // libtorrent moves on to another port and says so in its alerts; the page learns the truth
    // there, not from the session event.
    const auto listening = engine.poll_until(
        [](const Json& e) { return e["type"] == "listen_succeeded" && e["address"] == "127.0.0.1"; }, 10s, nullptr);
    ::close(taken);
    ASSERT_TRUE(listening);
    EXPECT_NE((*listening)["port"], port);
    // stop answers with a stopped event.
    engine.send({{"command", "stop"}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{R"({"event":"stopped"})"});
}

}  // namespace
