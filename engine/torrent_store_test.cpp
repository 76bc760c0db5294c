/*
 * Round trip of the session store: a hybrid torrent's metadata and fully complete resume data are
 * saved, stored_ids is shown to skip files that are not session data, load_stored is shown to
 * merge both files back into one torrent, and forget_stored is called twice.
 */
#include "torrent_store.hpp"

#include "test_support/torrents.hpp"

#include <gtest/gtest.h>

#include <libtorrent/load_torrent.hpp>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(TorrentStore, SavedMetadataAndResumeDataLoadBackAsOneTorrent) {
    const fs::path folder = engine_test::fresh_folder("tolvane-store");
    fs::create_directories(folder / ".tolvane");
    const auto made = engine_test::make_torrent(folder, "kept", engine_test::TorrentKind::hybrid, {32768, 16384});
    lt::add_torrent_params params = lt::load_torrent_file(made.file.string());
    params.save_path = folder.string();
    // Every piece is marked as had, so the loaded resume data must report num_pieces pieces, as
    // checked below.
    params.have_pieces.resize(params.ti->num_pieces(), true);
    ASSERT_TRUE(engine::save_metadata(folder.string(), made.v1, params).ok());
    ASSERT_TRUE(engine::save_resume(folder.string(), made.v1, params).ok());

    // Files that are not a torrent's session data are left alone.
    for (const char* other : {"port", "tolvane.lock", "x.resume.new", "0123.resume", "nothex.torrent"})
        std::ofstream(folder / ".tolvane" / other) << "x";
    // This name starts with the id, but its extension is ".damaged", so the id is still listed
    // once, from its two real files.
    std::ofstream(folder / ".tolvane" / (made.v1 + ".resume.damaged")) << "x";
    EXPECT_EQ(engine::stored_ids(folder.string()), std::vector<std::string>{made.v1});

    const auto stored = engine::load_stored(folder.string(), made.v1);
    ASSERT_TRUE(stored.params);
    EXPECT_TRUE(stored.has_metadata);
    EXPECT_TRUE(stored.from_resume);
    // Nothing set aside, with both flags true, means both files parsed.
    EXPECT_TRUE(stored.set_aside.empty());
    ASSERT_TRUE(stored.params->ti);
    // The resume file holds no ti, so matching info-hashes show the metadata file's torrent_info
    // was put back.
    EXPECT_EQ(stored.params->ti->info_hashes(), params.ti->info_hashes());
    EXPECT_EQ(stored.params->have_pieces.count(), params.ti->num_pieces());

    ASSERT_TRUE(engine::forget_stored(folder.string(), made.v1).ok());
    EXPECT_TRUE(engine::stored_ids(folder.string()).empty());
    EXPECT_TRUE(engine::forget_stored(folder.string(), made.v1).ok());  // already gone: fine
    fs::remove_all(folder);
}

}  // namespace
