// The transfers against clients nobody here wrote, all on loopback: opentracker on 127.0.0.3,
// transmission-daemon on 127.0.0.2, aria2c on 127.0.0.4, the engine on 127.0.0.1.
#include "test_support/transfer_rig.hpp"
#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/read_resume_data.hpp>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <future>
#include <iterator>
#include <thread>

namespace {

using engine_test::Json;
using engine_test::TorrentKind;
using engine_test::TransferEngine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::int64_t piece = 16 * 1024;

class TransferSwarm : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = engine_test::fresh_folder("tolvane-transfer-swarm");
        seeds_ = root_ / "seeds";
        fs::create_directories(seeds_);
        downloads_ = (root_ / "downloads").string();
        fs::create_directories(fs::path(downloads_) / ".tolvane");
    }
    void TearDown() override {
        if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
        // A failed test leaves its folder, with transmission's log, for a look.
        if (HasFailure()) std::cerr << "kept " << root_ << "\n";
        else fs::remove_all(root_);
    }

    // Content and its torrent, announced to the tracker that is started for them.
    engine_test::MadeTorrent content(const std::string& name, const std::vector<std::int64_t>& sizes) {
        return engine_test::make_torrent(seeds_, name, TorrentKind::v1, sizes, announce_url());
    }
    std::string announce_url() {
        if (tracker_port_ == 0) tracker_port_ = engine_test::EngineProcess::free_port(engine_test::tracker_address);
        return "http://" + std::string(engine_test::tracker_address) + ":" + std::to_string(tracker_port_) + "/announce";
    }
    void start_tracker(const std::vector<std::string>& hashes) {
        tracker_ = std::make_unique<engine_test::Tracker>(root_ / "tracker", hashes, tracker_port_);
    }
    // transmission-daemon seeding the torrents from seeds_, once the tracker knows it does.
    void start_transmission(const std::vector<engine_test::MadeTorrent>& torrents, int upload_limit_kib = 0) {
        transmission_ = std::make_unique<engine_test::Transmission>(root_ / "transmission", seeds_, upload_limit_kib);
        for (const auto& t : torrents) transmission_->add(t.file);
        for (const auto& t : torrents)
            ASSERT_TRUE(tracker_->wait_for_seeds(t.v1, 1, 30s)) << "transmission did not seed " << t.name;
    }

    fs::path root_;
    fs::path seeds_;
    std::string downloads_;
    int tracker_port_ = 0;
    std::string mounted_;
    std::unique_ptr<engine_test::Tracker> tracker_;
    std::unique_ptr<engine_test::Transmission> transmission_;
};

TEST_F(TransferSwarm, DownloadsAMultiFileTorrentFromTransmissionByteForByte) {
    const auto made = content("multi", {300000, 1048576 + 7, 4096, 77777});
    start_tracker({made.v1});
    start_transmission({made});
    TransferEngine engine({downloads_});
    EXPECT_EQ(engine.add(downloads_, made.file.string())["event"], "transfer_added");
    const auto done = engine.wait_for_state(made.v1, "seeding", 60s);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["done"], made.size);
    EXPECT_GE((*done)["received"].get<std::int64_t>(), made.size);
    EXPECT_TRUE(engine_test::same_content(seeds_ / "multi", fs::path(downloads_) / "multi"));
    // Saved, told the tracker and closed within the 2 seconds the host gives it at quit.
    engine.write("{\"command\":\"quit\"}\n");
    EXPECT_EQ(engine.wait(2s), 0);
}

TEST_F(TransferSwarm, SeedsToAria2WhichVerifiesEveryPiece) {
    const auto made = engine_test::make_torrent(downloads_, "shared", TorrentKind::v1, {700000, 123456}, announce_url());
    start_tracker({made.v1});
    TransferEngine engine({downloads_});
    EXPECT_EQ(engine.add(downloads_, made.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
    ASSERT_TRUE(tracker_->wait_for_seeds(made.v1, 1, 30s)) << "the engine did not announce itself";
    const fs::path into = root_ / "aria2";
    const auto status = engine_test::aria2_download(made.file, into, 60s);
    ASSERT_TRUE(status) << "aria2c did not finish";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(engine_test::same_content(fs::path(downloads_) / "shared", into / "shared"));
    const auto sent = engine.poll_until([&](const Json& e) { return e["id"] == made.v1 && e["sent"] >= made.size; }, 10s);
    EXPECT_TRUE(sent) << "the engine does not count what it sent";
}

TEST_F(TransferSwarm, AMagnetLinkGetsItsMetadataFromTheSeederAndKeepsIt) {
    const auto made = content("by-magnet", {200000, 50000});
    start_tracker({made.v1});
    start_transmission({made});
    TransferEngine engine({downloads_});
    const std::string magnet = "magnet:?xt=urn:btih:" + made.v1 + "&tr=" + announce_url();
    EXPECT_EQ(engine.add(downloads_, magnet),
              (Json{{"event", "transfer_added"}, {"id", made.v1}, {"folder", downloads_}, {"source", magnet}, {"name", ""}}));
    const auto done = engine.wait_for_state(made.v1, "seeding", 60s);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["name"], "by-magnet");
    EXPECT_TRUE(engine_test::same_content(seeds_ / "by-magnet", fs::path(downloads_) / "by-magnet"));
    // The metadata that came from the seeder is kept as a torrent file of the same torrent.
    const fs::path kept = fs::path(downloads_) / ".tolvane" / (made.v1 + ".torrent");
    for (int i = 0; i < 50 && !fs::exists(kept); ++i) std::this_thread::sleep_for(100ms);
    engine_test::EngineProcess reader;
    reader.send({{"command", "read"}, {"path", kept.string()}});
    const auto read = reader.replies_until_marker();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(Json::parse(read[0])["v1"], made.v1);
    EXPECT_EQ(Json::parse(read[0])["size"], made.size);
}

TEST_F(TransferSwarm, AfterSIGKILLHalfWayItResumesWithoutFetchingTheVerifiedPartAgain) {
    // 6 MiB at 200 kB/s: the engine saves at 10 s and is killed at about half way, past it.
    const auto made = content("interrupted", {3 * 1048576, 3 * 1048576});
    start_tracker({made.v1});
    start_transmission({made}, 200);
    const fs::path resume = fs::path(downloads_) / ".tolvane" / (made.v1 + ".resume");
    {
        TransferEngine engine({downloads_});
        EXPECT_EQ(engine.add(downloads_, made.file.string())["event"], "transfer_added");
        const auto half = engine.poll_until(
            [&](const Json& e) { return e["id"] == made.v1 && e["done"].get<std::int64_t>() >= made.size / 2; }, 90s);
        ASSERT_TRUE(half) << "the download did not get half way";
        ::kill(engine.pid(), SIGKILL);
        EXPECT_EQ(engine.wait(5s), 128 + SIGKILL);
    }
    std::ifstream in(resume, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    lt::error_code error;
    const lt::add_torrent_params saved = lt::read_resume_data(bytes, error);
    ASSERT_FALSE(error) << error.message();
    const std::int64_t kept_bytes = saved.have_pieces.count() * piece;
    EXPECT_GE(kept_bytes, made.size / 4) << "too little was saved before the kill";

    TransferEngine engine({downloads_});
    const auto done = engine.wait_for_state(made.v1, "seeding", 90s);
    ASSERT_TRUE(done);
    const auto received = (*done)["received"].get<std::int64_t>();
    EXPECT_LE(received, made.size - kept_bytes) << "pieces saved before the kill were fetched again";
    EXPECT_GT(received, 0);
    // The count over the torrent's life goes on from its last save. libtorrent adds to it once a
    // second, so it may lag the moment the torrent finished.
    EXPECT_GT(saved.total_downloaded, 0);
    EXPECT_TRUE(engine.poll_until([&](const Json& e) {
        return e["id"] == made.v1 && e["received_ever"].get<std::int64_t>() >= saved.total_downloaded + received;
    }, 5s)) << "the count over the torrent's life started again";
    EXPECT_TRUE(engine_test::same_content(seeds_ / "interrupted", fs::path(downloads_) / "interrupted"));
}

TEST_F(TransferSwarm, AFullDiskStopsThatTorrentAloneAndLosesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    // A mount namespace of this test's own, so the tmpfs is seen by it and the engine it starts only.
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const std::string small = (root_ / "small").string();
    fs::create_directories(small);
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0);
    mounted_ = small;
    fs::create_directories(fs::path(small) / ".tolvane");

    const auto big = content("too-big", {2 * 1048576});
    const auto fits = content("fits", {600000, 300000});
    start_tracker({big.v1, fits.v1});
    start_transmission({big, fits});
    TransferEngine engine({downloads_, small});
    // The torrent that does not fit stops as it is added, before it has filled the disk.
    EXPECT_EQ(engine.add(small, big.file.string())["event"], "transfer_added");
    const auto stopped = engine.poll_until([&](const Json& e) { return e["id"] == big.v1 && e["error"] != ""; }, 30s);
    ASSERT_TRUE(stopped);
    EXPECT_EQ((*stopped)["error"], "No space left on device");
    EXPECT_EQ((*stopped)["file"], "too-big");
    EXPECT_EQ((*stopped)["done"], 0);
    EXPECT_EQ((*stopped)["paused"], true);
    EXPECT_EQ(engine.add(downloads_, fits.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(fits.v1, "seeding", 60s)) << "the other torrent did not go on";
    EXPECT_TRUE(engine_test::same_content(seeds_ / "fits", fs::path(downloads_) / "fits"));

    // With room again, the torrent picks up where it stopped and ends whole.
    const auto before = engine.poll_until([&](const Json& e) { return e["id"] == big.v1; }, 5s);
    ASSERT_TRUE(before);
    ASSERT_EQ(::mount(nullptr, small.c_str(), nullptr, MS_REMOUNT, "size=4m"), 0);
    EXPECT_EQ(engine.command({{"command", "transfer_resume"}, {"id", big.v1}}),
              (std::vector<Json>{{{"event", "transfer_resumed"}, {"id", big.v1}}}));
    const auto whole = engine.wait_for_state(big.v1, "seeding", 60s);
    ASSERT_TRUE(whole);
    EXPECT_EQ((*whole)["error"], "");
    EXPECT_TRUE(engine_test::same_content(seeds_ / "too-big", fs::path(small) / "too-big"));
    engine.write("{\"command\":\"quit\"}\n");
    EXPECT_EQ(engine.wait(5s), 0);
}

TEST_F(TransferSwarm, AFileDeletedByHandIsAnErrorAndACheckFetchesItAgain) {
    // The engine is the only seed at first, so aria2c asks it for the missing file's pieces.
    const auto made = engine_test::make_torrent(downloads_, "tampered", TorrentKind::v1, {300000, 200000}, announce_url());
    fs::create_directories(seeds_);
    fs::copy(fs::path(downloads_) / "tampered", seeds_ / "tampered", fs::copy_options::recursive);
    start_tracker({made.v1});
    TransferEngine engine({downloads_});
    EXPECT_EQ(engine.add(downloads_, made.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 20s));
    ASSERT_TRUE(tracker_->wait_for_seeds(made.v1, 1, 30s));
    fs::remove(fs::path(downloads_) / "tampered" / "part0.bin");
    const auto aria2 = std::async(std::launch::async, [&] {
        return engine_test::aria2_download(made.file, root_ / "aria2", 20s);
    });
    const auto stopped = engine.poll_until([&](const Json& e) { return e["id"] == made.v1 && e["error"] != ""; }, 30s);
    ASSERT_TRUE(stopped);
    EXPECT_EQ((*stopped)["error"], "No such file or directory");
    EXPECT_EQ((*stopped)["file"], "tampered/part0.bin");
    aria2.wait();

    // The check finds what is really there, and the pieces of the deleted file come from a seed
    // that the tracker names when the torrent runs again.
    // The stopped engine has left the tracker's list, so the one seed it counts is transmission.
    start_transmission({made});
    EXPECT_EQ(engine.command({{"command", "transfer_check"}, {"id", made.v1}}),
              (std::vector<Json>{{{"event", "transfer_checking"}, {"id", made.v1}}}));
    const auto whole = engine.wait_for_state(made.v1, "seeding", 60s);
    ASSERT_TRUE(whole);
    EXPECT_EQ((*whole)["error"], "");
    EXPECT_GE((*whole)["received"].get<std::int64_t>(), 300000 / piece * piece);
    EXPECT_TRUE(engine_test::same_content(seeds_ / "tampered", fs::path(downloads_) / "tampered"));
}

TEST_F(TransferSwarm, ACheckFetchesAMissingFileFromTheSeedItHadFinishedBeside) {
    // The only seed stays all along. Once the engine has everything, the two seeds part, and the
    // engine knows that peer as a seed, which a seed does not call: after the check finds a file
    // gone, the engine is a downloader again and must call it once more.
    const auto made = content("mended", {300000, 200000});
    start_tracker({made.v1});
    const auto seed = engine_test::aria2_seed(made.file, seeds_);
    ASSERT_TRUE(tracker_->wait_for_seeds(made.v1, 1, 30s)) << "aria2c did not seed";
    TransferEngine engine({downloads_});
    EXPECT_EQ(engine.add(downloads_, made.file.string())["event"], "transfer_added");
    ASSERT_TRUE(engine.wait_for_state(made.v1, "seeding", 60s));
    ASSERT_TRUE(engine.poll_until([&](const Json& e) { return e["id"] == made.v1 && e["peers"] == 0; }, 30s))
        << "the two seeds did not part";
    fs::remove(fs::path(downloads_) / "mended" / "part0.bin");

    EXPECT_EQ(engine.command({{"command", "transfer_check"}, {"id", made.v1}}),
              (std::vector<Json>{{{"event", "transfer_checking"}, {"id", made.v1}}}));
    ASSERT_TRUE(engine.wait_for_state(made.v1, "downloading", 30s)) << "the check did not find the file gone";
    const auto whole = engine.wait_for_state(made.v1, "seeding", 60s);
    ASSERT_TRUE(whole) << "the missing file never came again";
    EXPECT_TRUE(engine_test::same_content(seeds_ / "mended", fs::path(downloads_) / "mended"));
}

}  // namespace
