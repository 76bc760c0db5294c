// The transfers over the real binary, with torrents made by libtorrent's create_torrent and no
// other peer: commands and their errors, the kept port, session files across restarts, damaged
// files, folders leaving the list, removing.
#include "test_support/transfer_rig.hpp"
#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

using engine_test::Json;
using engine_test::TorrentKind;
using engine_test::TransferEngine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using engine_test::bytes_of;

// Returns the keys in the Json type's own iteration order, so comparing against a fixed list
// checks both which fields an event has and their order.
std::vector<std::string> keys_of(const Json& event) {
    std::vector<std::string> keys;
    for (const auto& item : event.items()) keys.push_back(item.key());
    return keys;
}

// Each test gets a fresh root holding a downloads folder, and TearDown deletes the whole root, so
// no torrent, content or session file from one test reaches the next.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = engine_test::fresh_folder("tolvane-transfers");
        folder_ = (root_ / "downloads").string();
        // The engine keeps its per-folder files here: the port file and each torrent's .torrent
        // and .resume, as session_file and the port test show.
        fs::create_directories(fs::path(folder_) / ".tolvane");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A torrent whose content is already in the download folder, so that the engine seeds it.
    engine_test::MadeTorrent seeded(const std::string& name, const std::vector<std::int64_t>& sizes,
                                    const std::string& folder = "") {
        // An empty folder argument stands for the fixture's download folder, so the content lands
        // where the engine will look for it.
        return engine_test::make_torrent(folder.empty() ? folder_ : folder, name, TorrentKind::v1, sizes);
    }

    // Builds the engine's session file for a torrent id, such as "<id>.torrent" or "<id>.resume",
    // inside the folder's .tolvane; an empty folder means the fixture's folder.
    fs::path session_file(const std::string& id, const char* suffix, const std::string& folder = "") const {
        return fs::path(folder.empty() ? folder_ : folder) / ".tolvane" / (id + suffix);
    }

    // The clock starts before the write, so the second check covers the whole shutdown and not
    // just the wait; both the exit code 0 and the 2 s limit must hold.
    static void quit(TransferEngine& engine) {
        const auto asked = std::chrono::steady_clock::now();
        engine.write("{\"command\":\"quit\"}\n");
        EXPECT_EQ(engine.wait(2s), 0) << "the engine did not end within the 2 s the host allows";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    }

    fs::path root_;
    std::string folder_;
};

// Every error reply repeats the command's own fields as they were sent, beside the message.
TEST_F(Transfers, CommandsAnswerInTheProtocolsForm) {
    const fs::path not_torrent = root_ / "notes.torrent";
    std::ofstream(not_torrent) << "just some text";
    const std::string missing = (root_ / "missing.torrent").string();

    // Before any folder is held there is no transfers session.
    engine_test::EngineProcess bare;
    // With no folder held, the add fails before the source is even read, and the error still
    // repeats folder and source.
    bare.send({{"command", "transfer_add"}, {"folder", folder_}, {"source", not_torrent.string()}});
    // The poll adds no line of its own here, so the only reply before the marker is the add's
    // error.
    bare.send({{"command", "transfer_poll"}});
    EXPECT_EQ(bare.replies_until_marker(),
              std::vector<std::string>{R"({"event":"error","message":"no download folder to add a torrent to","command":"transfer_add","folder":")" +
                                       folder_ + R"(","source":")" + not_torrent.string() + R"("})"});

    TransferEngine engine({folder_});
    // libtorrent's own words for the file, as read says them.
    const auto read = engine.command({{"command", "read"}, {"path", not_torrent.string()}});
    // Each read must give exactly one event, because read[0] and read_missing[0] supply the
    // expected messages below instead of hard-coded libtorrent text.
    ASSERT_EQ(read.size(), 1u);
    const auto read_missing = engine.command({{"command", "read"}, {"path", missing}});
    ASSERT_EQ(read_missing.size(), 1u);

    // label names the failing case; expected is the single event the command must answer with.
    struct Case {
        const char* label;
        Json command;
        Json expected;
    };
    // A field the command lacks comes back as null (source, id), and a number id stays a number
    // (5); transfer_remove's "files" field is not repeated in its error.
    const Case cases[] = {
        {"a folder that is not held",
         {{"command", "transfer_add"}, {"folder", "/elsewhere"}, {"source", not_torrent.string()}},
         {{"event", "error"}, {"message", "not a held download folder"}, {"command", "transfer_add"},
          {"folder", "/elsewhere"}, {"source", not_torrent.string()}}},
        {"a file that is no torrent",
         {{"command", "transfer_add"}, {"folder", folder_}, {"source", not_torrent.string()}},
         {{"event", "error"}, {"message", read[0]["message"]}, {"command", "transfer_add"}, {"folder", folder_},
          {"source", not_torrent.string()}}},
        {"a file that is not there",
         {{"command", "transfer_add"}, {"folder", folder_}, {"source", missing}},
         {{"event", "error"}, {"message", read_missing[0]["message"]}, {"command", "transfer_add"},
          {"folder", folder_}, {"source", missing}}},
        {"a magnet link libtorrent can't read",
         {{"command", "transfer_add"}, {"folder", folder_}, {"source", "magnet:?dn=nothing"}},
         {{"event", "error"}, {"message", "not a magnet link: missing info-hash from URI"},
          {"command", "transfer_add"}, {"folder", folder_}, {"source", "magnet:?dn=nothing"}}},
        {"no source at all",
         {{"command", "transfer_add"}, {"folder", folder_}},
         {{"event", "error"}, {"message", "not a torrent file: Invalid argument"}, {"command", "transfer_add"},
          {"folder", folder_}, {"source", nullptr}}},
        {"pausing a torrent that is not there", {{"command", "transfer_pause"}, {"id", "ab"}},
         {{"event", "error"}, {"message", "no such torrent"}, {"command", "transfer_pause"}, {"id", "ab"}}},
        {"resuming one", {{"command", "transfer_resume"}, {"id", std::string(40, 'a')}},
         {{"event", "error"}, {"message", "no such torrent"}, {"command", "transfer_resume"},
          {"id", std::string(40, 'a')}}},
        {"checking one", {{"command", "transfer_check"}},
         {{"event", "error"}, {"message", "no such torrent"}, {"command", "transfer_check"}, {"id", nullptr}}},
        {"removing one", {{"command", "transfer_remove"}, {"id", 5}, {"files", true}},
         {{"event", "error"}, {"message", "no such torrent"}, {"command", "transfer_remove"}, {"id", 5}}},
        {"a name beside the table", {{"command", "transfer_nothing"}},
         {{"event", "error"}, {"message", "unknown command"}, {"command", "transfer_nothing"}}},
    };
    // Comparing with a one-element vector also requires that no second event follows.
    for (const auto& c : cases)
        EXPECT_EQ(engine.command(c.command), std::vector<Json>{c.expected}) << c.label;
    // rfind at position 0 is a prefix test: the read message must begin with "not a torrent file:
    // ".
    EXPECT_EQ(read[0]["message"].get<std::string>().rfind("not a torrent file: ", 0), 0u);

    // The folders reply keeps its one line while the transfers follow the list.
    engine.send({{"command", "folders"}, {"folders", {folder_}}});
    // replies_until_marker returns the raw lines, so this also pins the compact wire form of the
    // reply.
    EXPECT_EQ(engine.replies_until_marker(),
              std::vector<std::string>{R"({"event":"folders","folders":[")" + folder_ + "\"]}"});
}

TEST_F(Transfers, KeepsItsListenPortAcrossRunsInTheFirstFolder) {
    const std::string second = (root_ / "second").string();
    fs::create_directories(second);
    const fs::path port_file = fs::path(folder_) / ".tolvane" / "port";
    // Each run holds two folders, waits for the transfers event carrying the port, checks that the
    // port accepts a connection and quits; it gives 0 when no such event came.
    auto port_of_a_run = [&] {
        TransferEngine engine({folder_, second});
        const auto opened = engine.poll_until([](const Json& e) { return e["event"] == "transfers"; }, 10s);
        EXPECT_TRUE(opened);
        if (!opened) return 0;
        // The transfers event carries exactly two fields: event and port.
        EXPECT_EQ(keys_of(*opened), (std::vector<std::string>{"event", "port"}));
        const int port = (*opened)["port"].get<int>();
        // It really listens there, once libtorrent has opened the socket.
        bool listening = false;
        // Up to 100 tries, 50 ms apart, gives libtorrent about 5 s to open the socket.
        for (int i = 0; i < 100 && !listening; ++i) {
            listening = engine_test::accepts_connections("127.0.0.1", port);
            if (!listening) std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(listening);
        quit(engine);
        return port;
    };
    const int first = port_of_a_run();
    EXPECT_GE(first, 49152);
    EXPECT_LE(first, 65535);
    // Only the first held folder keeps the port, written as the number followed by a newline.
    EXPECT_EQ(bytes_of(port_file), std::to_string(first) + "\n");
    EXPECT_FALSE(fs::exists(fs::path(second) / ".tolvane" / "port"));
    // A second run over the same folders reads the kept port back instead of drawing a new one.
    EXPECT_EQ(port_of_a_run(), first);

    // A port file that holds no port is set aside, not lost, and a new port is kept.
    std::ofstream(port_file) << "eighty";
    const int drawn = port_of_a_run();
    EXPECT_GE(drawn, 49152);
    // The damaged file keeps its exact old bytes under the ".damaged" name, and the port file is
    // rewritten with the newly drawn port.
    EXPECT_EQ(bytes_of(fs::path(port_file).concat(".damaged")), "eighty");
    EXPECT_EQ(bytes_of(port_file), std::to_string(drawn) + "\n");
}

TEST_F(Transfers, SeedsWhatIsThereRefusesItTwiceAndRemovesWithOrWithoutFiles) {
    const auto made = seeded("album", {40000, 70000, 1234});
    TransferEngine engine({folder_});
    // The id is the torrent's v1 hash, and the name comes from the torrent's metadata.
    const Json added = engine.add(folder_, made.file.string());
    EXPECT_EQ(added, (Json{{"event", "transfer_added"}, {"id", made.v1}, {"folder", folder_},
                           {"source", made.file.string()}, {"name", "album"}}));
    // The duplicate is refused with the folder that already holds it, and this error adds the
    // existing torrent's id to the repeated fields.
    EXPECT_EQ(engine.add(folder_, made.file.string()),
              (Json{{"event", "error"}, {"message", "the torrent is already added, in " + folder_},
                    {"command", "transfer_add"}, {"folder", folder_}, {"source", made.file.string()},
                    {"id", made.v1}}));
    const std::string magnet = "magnet:?xt=urn:btih:" + made.v1;
    // A magnet link for the same hash counts as the same torrent and is refused the same way.
    EXPECT_EQ(engine.add(folder_, magnet)["message"], "the torrent is already added, in " + folder_);

    // The content is already on disk, so once the files are checked the torrent seeds without any
    // peer.
    const auto seeding = engine.wait_for_state(made.v1, "seeding", 20s);
    ASSERT_TRUE(seeding);
    // A full transfer event always has these fields in this order.
    EXPECT_EQ(keys_of(*seeding),
              (std::vector<std::string>{"event", "id", "folder", "name", "state", "paused", "size", "done",
                                        "down_rate", "up_rate", "received", "sent", "received_ever", "sent_ever",
                                        "peers", "seeds", "error", "file"}));
    // With everything present, done equals size, and received stays 0 because no peer ever sends
    // anything.
    EXPECT_EQ((*seeding)["size"], made.size);
    EXPECT_EQ((*seeding)["done"], made.size);
    EXPECT_EQ((*seeding)["received"], 0);
    EXPECT_EQ((*seeding)["error"], "");
    // Nothing changed since: a poll for changes only has nothing to say about it.
    std::this_thread::sleep_for(1500ms);
    (void)engine.command({{"command", "transfer_poll"}});
    // The poll just before drains whatever was still pending, so only this second poll has to come
    // back empty.
    EXPECT_EQ(engine.command({{"command", "transfer_poll"}}), std::vector<Json>{});

    const fs::path content = fs::path(folder_) / "album";
    // The session copy of the torrent is byte for byte the file that was added.
    EXPECT_EQ(bytes_of(session_file(made.v1, ".torrent")), bytes_of(made.file));
    EXPECT_TRUE(fs::exists(session_file(made.v1, ".resume")));

    // Without "files", the removal answers files false and leaves the content in place.
    EXPECT_EQ(engine.command({{"command", "transfer_remove"}, {"id", made.v1}}),
              (std::vector<Json>{{{"event", "transfer_removed"}, {"id", made.v1}, {"files", false}}}));
    fs::create_directories(root_ / "copy");
    // The comparison relies on make_torrent writing the same bytes for the same name and sizes, so
    // the copy shows the content was left as it was.
    engine_test::make_torrent(root_ / "copy", "album", TorrentKind::v1, {40000, 70000, 1234});
    EXPECT_TRUE(engine_test::same_content(content, root_ / "copy" / "album"));
    EXPECT_FALSE(fs::exists(session_file(made.v1, ".torrent")));
    EXPECT_FALSE(fs::exists(session_file(made.v1, ".resume")));
    // Once removed, the id is unknown to every command.
    EXPECT_EQ(engine.command({{"command", "transfer_pause"}, {"id", made.v1}})[0]["message"], "no such torrent");

    // Gone from the session: it can be added again, and then removed with its files.
    EXPECT_EQ(engine.add(folder_, made.file.string())["event"], "transfer_added");
    // Seeding again proves the content and the re-added session survived the first removal.
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
    EXPECT_EQ(engine.command({{"command", "transfer_remove"}, {"id", made.v1}, {"files", true}}),
              (std::vector<Json>{{{"event", "transfer_removed"}, {"id", made.v1}, {"files", true}}}));
    // Files leave the disk after the reply comes, so the test waits up to 5 s for the folder to
    // go.
    for (int i = 0; i < 100 && fs::exists(content); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(content));
    EXPECT_TRUE(fs::exists(made.file));  // the torrent file the person chose is theirs
    quit(engine);

    // Nothing comes back at the next start.
    TransferEngine again({folder_});
    // A predicate that never holds makes poll_until collect every event for 1.5 s into seen.
    std::vector<Json> seen;
    again.poll_until([](const Json&) { return false; }, 1500ms, &seen);
    for (const auto& event : seen) EXPECT_NE(event["event"], "transfer") << event.dump();
}

TEST_F(Transfers, ARestartLoadsEveryTorrentWithItsPausedState) {
    const auto running = seeded("running", {50000});
    const auto paused = seeded("paused", {30000, 30000});
    {
        // The inner scope ends this engine before the second one starts on the same folder.
        TransferEngine engine({folder_});
        EXPECT_EQ(engine.add(folder_, running.file.string())["event"], "transfer_added");
        EXPECT_EQ(engine.add(folder_, paused.file.string())["event"], "transfer_added");
        // The torrent to pause is seeding first, so its resume data holds the complete content.
        ASSERT_TRUE(engine.wait_for_state(paused.v1, "seeding", 20s));
        EXPECT_EQ(engine.command({{"command", "transfer_pause"}, {"id", paused.v1}}),
                  (std::vector<Json>{{{"event", "transfer_paused"}, {"id", paused.v1}}}));
        // The test waits for a status showing paused true before quitting.
        ASSERT_TRUE(engine.poll_until([&](const Json& e) { return e["id"] == paused.v1 && e["paused"] == true; }, 10s));
        quit(engine);
    }
    TransferEngine engine({folder_});
    const auto back = engine.wait_for_state(running.v1, "seeding", 20s);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["paused"], false);
    EXPECT_EQ((*back)["done"], running.size);
    // The first event about the paused torrent must already show it paused, with nothing resumed
    // in between.
    const auto still_paused = engine.poll_until([&](const Json& e) { return e["id"] == paused.v1; }, 10s);
    ASSERT_TRUE(still_paused);
    EXPECT_EQ((*still_paused)["paused"], true);
    EXPECT_EQ((*still_paused)["done"], paused.size);  // from the resume data, not a new check

    // Resuming answers at once with transfer_resumed; the status showing paused false follows in a
    // later poll.
    EXPECT_EQ(engine.command({{"command", "transfer_resume"}, {"id", paused.v1}}),
              (std::vector<Json>{{{"event", "transfer_resumed"}, {"id", paused.v1}}}));
    EXPECT_TRUE(engine.poll_until([&](const Json& e) { return e["id"] == paused.v1 && e["paused"] == false; }, 10s));
}

TEST_F(Transfers, ADamagedSessionFileIsSetAsideAndTheTorrentGoesOn) {
    struct Case {
        const char* label;
        const char* damaged;
        const char* state_after;  // what the torrent can still do with the other file
    };
    // Each case damages one of the two session files and names the state that the other file still
    // leads to.
    const Case cases[] = {
        {"resume data: the metadata starts it with a check of the files", ".resume", "seeding"},
        {"metadata: the resume data waits for peers to send it", ".torrent", "downloading_metadata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The suffix in the name gives each case its own torrent and hash.
        const auto made = seeded(std::string("damaged") + c.damaged, {45000});
        {
            // A first run writes both session files, then ends before one of them is damaged.
            TransferEngine engine({folder_});
            EXPECT_EQ(engine.add(folder_, made.file.string())["event"], "transfer_added");
            ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
            quit(engine);
        }
        const fs::path file = session_file(made.v1, c.damaged);
        ASSERT_TRUE(fs::exists(file));
        // Truncating and writing a few bytes leaves a file the engine cannot load.
        std::ofstream(file, std::ios::trunc) << "d8:garbage";
        TransferEngine engine({folder_});
        std::vector<Json> seen;
        // The set-aside event is found among the polled events, and seen keeps the rest.
        const auto set_aside = engine.poll_until([](const Json& e) { return e["event"] == "transfer_set_aside"; }, 10s, &seen);
        ASSERT_TRUE(set_aside);
        // The event carries exactly event, path, to and message, with path and to the full paths
        // before and after the move.
        EXPECT_EQ(keys_of(*set_aside), (std::vector<std::string>{"event", "path", "to", "message"}));
        EXPECT_EQ((*set_aside)["path"], file.string());
        EXPECT_EQ((*set_aside)["to"], file.string() + ".damaged");
        EXPECT_FALSE((*set_aside)["message"].get<std::string>().empty());
        EXPECT_EQ(bytes_of(fs::path(file).concat(".damaged")), "d8:garbage");
        // The torrent goes on from the other file instead of being dropped.
        EXPECT_TRUE(engine.wait_for_state(made.v1, c.state_after, 20s));
        quit(engine);
        // Cleanup leaves nothing for the next case; the unchecked removes tolerate files that may
        // be absent.
        fs::remove_all(fs::path(folder_) / made.name);
        fs::remove(fs::path(file).concat(".damaged"));
        (void)fs::remove(session_file(made.v1, ".torrent"));
        (void)fs::remove(session_file(made.v1, ".resume"));
    }
}

TEST_F(Transfers, AFolderThatLeavesTheListIsSavedAndUnloadedThenComesBackRunning) {
    const std::string other = (root_ / "other").string();
    fs::create_directories(fs::path(other) / ".tolvane");
    const auto here = seeded("here", {20000});
    const auto there = seeded("there", {25000}, other);
    // Both folders are held from the start, each with one seeded torrent.
    TransferEngine engine({folder_, other});
    EXPECT_EQ(engine.add(folder_, here.file.string())["event"], "transfer_added");
    EXPECT_EQ(engine.add(other, there.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(there.v1, "seeding", 20s));
    // Deleting the resume file while the torrent runs means its return below can only come from
    // the save on unload.
    fs::remove(session_file(there.v1, ".resume", other));

    // The new list leaves out the other folder, so its torrents must leave the session.
    engine.send({{"command", "folders"}, {"folders", {folder_}}});
    // The folders command answers with exactly one line, whatever the transfers do afterwards.
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    std::vector<Json> seen;
    const auto unloaded = engine.poll_until([](const Json& e) { return e["event"] == "transfer_unloaded"; }, 10s, &seen);
    ASSERT_TRUE(unloaded);
    // The unloaded event names the torrent and the folder it came from, and nothing else.
    EXPECT_EQ(*unloaded, (Json{{"event", "transfer_unloaded"}, {"id", there.v1}, {"folder", other}}));
    EXPECT_TRUE(fs::exists(session_file(there.v1, ".resume", other)));  // saved on the way out
    // Once unloaded, the torrent is unknown, and its folder is no longer accepted for adds.
    EXPECT_EQ(engine.command({{"command", "transfer_pause"}, {"id", there.v1}})[0]["message"], "no such torrent");
    EXPECT_EQ(engine.add(other, there.file.string())["message"], "not a held download folder");

    // Holding the folder again loads its torrent from the saved session files.
    engine.send({{"command", "folders"}, {"folders", {folder_, other}}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    const auto back = engine.wait_for_state(there.v1, "seeding", 20s);
    ASSERT_TRUE(back);
    // It comes back running, not paused, and still belongs to the folder it was saved in.
    EXPECT_EQ((*back)["paused"], false);
    EXPECT_EQ((*back)["folder"], other);
    quit(engine);
}

TEST_F(Transfers, ATorrentStoredInTwoFoldersRunsFromTheFirstUntilThatFolderLeaves) {
    // The other folder is not made here; the recursive copy below creates it with content and
    // session files.
    const std::string other = (root_ / "other").string();
    const auto made = seeded("twice", {40000});
    {
        TransferEngine engine({folder_});
        EXPECT_EQ(engine.add(folder_, made.file.string())["event"], "transfer_added");
        ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
        quit(engine);
    }
    // A copy of the folder, as a person restoring a backup beside the original might make.
    fs::copy(folder_, other, fs::copy_options::recursive);
    // The folder listed first is where a torrent found in both folders runs.
    TransferEngine engine({folder_, other});
    std::vector<Json> seen;
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
    (void)engine.poll_until([](const Json&) { return false; }, 1s, &seen);
    // Every transfer event seen in that second names the first folder, never the copy.
    for (const auto& event : seen)
        if (event["event"] == "transfer") EXPECT_EQ(event["folder"], folder_) << event.dump();
    // Adding the torrent in the second folder is refused, naming the first folder where it runs.
    EXPECT_EQ(engine.add(other, made.file.string())["message"], "the torrent is already added, in " + folder_);

    // Only the copy stays in the list, so the first folder leaves and takes its torrent with it.
    engine.send({{"command", "folders"}, {"folders", {other}}});
    ASSERT_EQ(engine.replies_until_marker().size(), 1u);
    // The same id must reappear from the remaining folder and reach seeding there.
    const auto moved = engine.poll_until([&](const Json& e) {
        return e["event"] == "transfer" && e["id"] == made.v1 && e["folder"] == other && e["state"] == "seeding";
    }, 20s);
    EXPECT_TRUE(moved) << "the copy in the folder that stayed did not take over";
    // Neither folder's session files were touched by the other's.
    EXPECT_TRUE(fs::exists(session_file(made.v1, ".resume")));
    EXPECT_TRUE(fs::exists(session_file(made.v1, ".resume", other)));
    quit(engine);
}

TEST_F(Transfers, AMagnetLinkWithoutPeersWaitsForItsMetadataAcrossRestarts) {
    // No peer holds this hash, so its metadata never arrives.
    const std::string hash(40, '7');
    const std::string magnet = "magnet:?xt=urn:btih:" + hash + "&dn=waiting";
    {
        TransferEngine engine({folder_});
        // The id is the hash from the link, and the name is taken from its dn field.
        EXPECT_EQ(engine.add(folder_, magnet),
                  (Json{{"event", "transfer_added"}, {"id", hash}, {"folder", folder_}, {"source", magnet}, {"name", "waiting"}}));
        const auto waiting = engine.wait_for_state(hash, "downloading_metadata", 10s);
        ASSERT_TRUE(waiting);
        // Without metadata the size is not known and reads 0.
        EXPECT_EQ((*waiting)["size"], 0);
        quit(engine);
    }
    // Only resume data is kept while the metadata is missing; no .torrent file is written.
    EXPECT_TRUE(fs::exists(session_file(hash, ".resume")));
    EXPECT_FALSE(fs::exists(session_file(hash, ".torrent")));
    TransferEngine engine({folder_});
    // The restarted engine loads the torrent from its resume file alone, keeping the name from the
    // link.
    const auto again = engine.wait_for_state(hash, "downloading_metadata", 10s);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["name"], "waiting");
}

TEST_F(Transfers, AMagnetLinkOfAHybridsV2HashKeepsThatIdWhenItsMetadataNamesBothHashes) {
    // Another engine seeds the torrent; the magnet link names it as the peer to ask.
    const std::string seeder_folder = (root_ / "seeder").string();
    // A separate engine with its own folder acts as the only peer.
    fs::create_directories(fs::path(seeder_folder) / ".tolvane");
    const auto made = engine_test::make_torrent(seeder_folder, "hybrid", TorrentKind::hybrid, {70000, 20000});
    // The v2 hash is written as 64 characters, against 40 for the v1 hash used elsewhere.
    ASSERT_EQ(made.v2.size(), 64u);
    TransferEngine seeder({seeder_folder});
    EXPECT_EQ(seeder.add(seeder_folder, made.file.string())["event"], "transfer_added");
    ASSERT_TRUE(seeder.wait_for_state(made.v1, "seeding", 20s));
    // The seeder's port is read from its port file, where the engine keeps it.
    const std::string seeder_port = bytes_of(fs::path(seeder_folder) / ".tolvane" / "port");
    // The link names the torrent by its v2 hash and points at the seeder through x.pe.
    const std::string magnet = "magnet:?xt=urn:btmh:1220" + made.v2 + "&dn=hybrid&x.pe=127.0.0.1:" + seeder_port;
    {
        TransferEngine engine({folder_});
        // The id of the added torrent is the v2 hash named in the link.
        EXPECT_EQ(engine.add(folder_, magnet)["id"], made.v2);
        std::vector<Json> seen;
        // Seeding here means the whole content came from the seeder.
        ASSERT_TRUE(engine.wait_for_state(made.v2, "seeding", 30s));
        (void)engine.poll_until([](const Json&) { return false; }, 500ms, &seen);
        // Once the metadata arrives, no event may switch to the v1 hash.
        for (const auto& event : seen) EXPECT_NE(event["id"], made.v1) << event.dump();
        quit(engine);
    }
    // The session files are kept under the v2 id only.
    EXPECT_TRUE(fs::exists(session_file(made.v2, ".torrent")));
    EXPECT_FALSE(fs::exists(session_file(made.v1, ".torrent")));
    TransferEngine engine({folder_});
    const auto again = engine.wait_for_state(made.v2, "seeding", 20s);
    ASSERT_TRUE(again);
    // After the restart, the content is complete from the saved session files.
    EXPECT_EQ((*again)["done"], made.size);
    // The torrent file names both hashes and leads to the same torrent.
    const Json twice = engine.add(folder_, made.file.string());
    // The torrent file, naming both hashes, is matched to the same torrent and reports the v2 id.
    EXPECT_EQ(twice["message"], "the torrent is already added, in " + folder_);
    EXPECT_EQ(twice["id"], made.v2);
    // The downloaded content matches the seeder's byte for byte.
    EXPECT_TRUE(engine_test::same_content(fs::path(seeder_folder) / "hybrid", fs::path(folder_) / "hybrid"));
}

TEST_F(Transfers, ARemovedFolderStopsItsTorrentsWithTheSystemsWords) {
    const std::string doomed = (root_ / "doomed").string();
    fs::create_directories(fs::path(doomed) / ".tolvane");
    const auto made = seeded("short-lived", {20000}, doomed);
    TransferEngine engine({folder_, doomed});
    EXPECT_EQ(engine.add(doomed, made.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
    // The folder disappears while its torrent is seeding.
    fs::remove_all(doomed);
    // The test waits for the first status of this torrent that carries a non-empty error.
    const auto stopped = engine.poll_until(
        [&](const Json& e) { return e["id"] == made.v1 && e["error"] != ""; }, 10s);
    ASSERT_TRUE(stopped);
    // The error carries the system's words, the file it names is the folder itself, and the
    // torrent is paused.
    EXPECT_EQ((*stopped)["error"], "No such file or directory (os error 2)");
    EXPECT_EQ((*stopped)["file"], doomed);
    EXPECT_EQ((*stopped)["paused"], true);
    // Resuming is refused with the same words the status carried.
    EXPECT_EQ(engine.command({{"command", "transfer_resume"}, {"id", made.v1}}),
              (std::vector<Json>{{{"event", "error"}, {"message", "No such file or directory (os error 2)"},
                                 {"command", "transfer_resume"}, {"id", made.v1}}}));
    // Adding into the gone folder fails with those words too; unlike the duplicate refusal, this
    // error carries no id.
    EXPECT_EQ(engine.add(doomed, made.file.string()),
              (Json{{"event", "error"}, {"message", "No such file or directory (os error 2)"}, {"command", "transfer_add"},
                    {"folder", doomed}, {"source", made.file.string()}}));
    // The test waits 1.5 s so that anything recreating the folder would have time to do so.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fs::exists(doomed)) << "the gone folder was made again";
    quit(engine);
}

}  // namespace
