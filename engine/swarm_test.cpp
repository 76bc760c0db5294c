// A real swarm on loopback: opentracker on 127.0.0.3, a seeding libtorrent peer on 127.0.0.2, and the
// engine on 127.0.0.1. Each has an address of its own because libtorrent treats all peers of one
// IP address as one peer.
#include "test_support/engine_process.hpp"
#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using engine_test::ChildProcess;
using engine_test::EngineProcess;
using engine_test::Json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* tracker_address = "127.0.0.3";
constexpr const char* seeder_address = "127.0.0.2";

bool accepts_connections(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &target.sin_addr);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return connected;
}

std::optional<std::string> line_starting(ChildProcess& child, const std::string& start,
                                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
        if (auto line = child.read_line(1s); line && line->rfind(start, 0) == 0) return line;
    return std::nullopt;
}

std::vector<std::string> keys_of(const Json& event) {
    std::vector<std::string> keys;
    for (const auto& item : event.items()) keys.push_back(item.key());
    return keys;
}

TEST(Swarm, EngineMeetsTrackerAndSeederOnLoopback) {
    const fs::path folder = engine_test::fresh_folder("tolvane-engine-swarm");
    const int tracker_port = EngineProcess::free_port(tracker_address);
    const std::string announce =
        "http://" + std::string(tracker_address) + ":" + std::to_string(tracker_port) + "/announce";
    const auto made = engine_test::make_torrent(folder, "swarm-content", engine_test::TorrentKind::v1,
                                                {3 * 16384 + 100}, announce);

    // opentracker serves only the info-hashes on its whitelist. Started as root it shuts itself
    // into the folder (-d) and reads the whitelist from there, so the name is relative and the
    // working folder is the same one for a start without root.
    std::ofstream(folder / "whitelist") << made.v1 << "\n";
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ChildProcess tracker({TOLVANE_OPENTRACKER, "-i", tracker_address, "-p", std::to_string(tracker_port),
                          "-P", std::to_string(tracker_port), "-w", "whitelist", "-d", folder.string(),
                          "-u", "nobody"},
                         folder.string());
    bool tracker_up = false;
    for (int i = 0; i < 100 && !tracker_up; ++i) {
        tracker_up = accepts_connections(tracker_address, tracker_port);
        if (!tracker_up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(tracker_up) << "opentracker did not start";

    ChildProcess seeder({TOLVANE_SEEDER, made.file.string(), folder.string(), seeder_address});
    ASSERT_TRUE(line_starting(seeder, "listening ", 20s)) << "the seeder did not listen";
    ASSERT_TRUE(line_starting(seeder, "announced ", 30s)) << "the seeder did not reach the tracker";

    EngineProcess engine;
    engine.send({{"command", "init"}, {"name", "tolvane"}, {"version", "0.1.0"}, {"paths", Json::object()}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    const int port = EngineProcess::free_port();
    engine.send({{"command", "session"}, {"port", port}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    // The seeder calls the engine before the engine knows the swarm's torrent: once the two have met
    // over it, the seeder sees an upload-only peer and never calls it again. libtorrent turns calls
    // away unseen while its session holds no torrent at all, so the engine gets another one first.
    const auto other = engine_test::make_torrent(folder, "other-content", engine_test::TorrentKind::v1, {1000});
    engine.send({{"command", "add"}, {"path", other.file.string()}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    std::vector<Json> seen;
    seeder.write("connect 127.0.0.1 " + std::to_string(port) + "\n");
    const auto incoming = engine.poll_until(
        [](const Json& e) { return e["type"] == "incoming_connection" && e["address"] == seeder_address; },
        30s, &seen);
    ASSERT_TRUE(incoming) << "no incoming_connection";
    EXPECT_EQ(keys_of(*incoming), (std::vector<std::string>{"event", "type", "message", "address", "port", "socket"}));
    EXPECT_EQ((*incoming)["address"], seeder_address);
    EXPECT_GT((*incoming)["port"].get<int>(), 0);
    EXPECT_EQ((*incoming)["socket"], "tcp");

    engine.send({{"command", "add"}, {"path", made.file.string()}});
    const auto added = engine.replies_until_marker();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Json::parse(added[0])["event"], "added") << added[0];

    const auto reply = engine.poll_until(
        [](const Json& e) { return e["type"] == "tracker_reply" && e["peers"].get<int>() >= 1; }, 30s, &seen);
    ASSERT_TRUE(reply) << "no tracker_reply with the seeder in it";
    EXPECT_EQ(keys_of(*reply), (std::vector<std::string>{"event", "type", "message", "peers"}));

    auto find_seen = [&](const std::function<bool(const Json&)>& wanted) -> std::optional<Json> {
        for (const auto& e : seen)
            if (wanted(e)) return e;
        return engine.poll_until(wanted, 30s, &seen);
    };
    // The tracker also hands the engine its own address, so it may try itself first.
    const auto connect = find_seen(
        [](const Json& e) { return e["type"] == "peer_connect" && e["address"] == seeder_address; });
    ASSERT_TRUE(connect) << "the engine did not connect to the seeder";
    EXPECT_EQ(keys_of(*connect), (std::vector<std::string>{"event", "type", "message", "address", "outgoing"}));
    EXPECT_EQ((*connect)["address"], seeder_address);
    EXPECT_EQ((*connect)["outgoing"], true) << (*connect)["message"];

    engine.send({{"command", "stats"}});
    EXPECT_TRUE(engine.replies_until_marker().empty());
    seen.clear();
    const auto stats = engine.poll_until([](const Json& e) { return e["type"] == "session_stats"; }, 10s, &seen);
    ASSERT_TRUE(stats);
    EXPECT_EQ(keys_of(*stats), (std::vector<std::string>{"event", "type", "values"}));
    EXPECT_GT((*stats)["values"]["net.recv_bytes"].get<std::int64_t>(), 0);
    const auto dht = find_seen([](const Json& e) { return e["type"] == "dht_stats"; });
    ASSERT_TRUE(dht);
    EXPECT_EQ(keys_of(*dht), (std::vector<std::string>{"event", "type", "message", "nodes", "buckets", "requests"}));

    engine.send({{"command", "stop"}});
    EXPECT_EQ(engine.replies_until_marker(), std::vector<std::string>{R"({"event":"stopped"})"});
    engine.close_input();
    EXPECT_EQ(engine.wait(20s), 0);
    seeder.close_input();
    EXPECT_EQ(seeder.wait(20s), 0);
    ::kill(tracker.pid(), SIGTERM);
    EXPECT_TRUE(tracker.wait(10s));
    fs::remove_all(folder);
}

}  // namespace
