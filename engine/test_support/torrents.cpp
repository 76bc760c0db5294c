/*
 * Creates content and torrent files for tests. fresh_folder makes a unique temporary folder.
 * make_torrent writes deterministic content into that folder, builds the torrent with libtorrent,
 * and computes the info-hashes itself from the bencoded info dictionary. bytes_of reads a file
 * back for comparison.
 */
#include "torrents.hpp"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

namespace engine_test {

namespace fs = std::filesystem;

namespace {

constexpr int piece_size = 16 * 1024;

template <class Digest>
std::string hex(const Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char byte : digest) {
        // The high nibble comes first, so the byte 0xA3 becomes "a3".
        out.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(byte) & 0x0F]);
    }
    return out;
}

void write_content(const fs::path& file, std::int64_t size, int seed) {
    std::ofstream out(file, std::ios::binary);
    // Byte i is (i * 31 + seed) & 0xFF, so with seed 7 byte 2 is 69. Rewriting the same file gives
    // equal content, while different seeds make the files of a folder differ.
    for (std::int64_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 31 + seed) & 0xFF));
}

}  // namespace

fs::path fresh_folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

MadeTorrent make_torrent(const fs::path& folder, const std::string& name, TorrentKind kind,
                         const std::vector<std::int64_t>& file_sizes, const std::string& tracker) {
    MadeTorrent made;
    made.name = name;
    const fs::path content = folder / name;
    if (file_sizes.size() == 1) {
        // A single size gives one file named name. Otherwise each file i is partN.bin, written
        // with seed i.
        write_content(content, file_sizes[0], 7);
    } else {
        fs::create_directories(content);
        for (std::size_t i = 0; i < file_sizes.size(); ++i)
            write_content(content / ("part" + std::to_string(i) + ".bin"), file_sizes[i],
                          static_cast<int>(i));
    }
    for (auto size : file_sizes) made.size += size;

    lt::file_storage storage;
    lt::add_files(storage, content.string());
    lt::create_flags_t flags = {};
    // hybrid keeps the empty flags, so libtorrent writes both v1 and v2 metadata.
    if (kind == TorrentKind::v1) flags = lt::create_torrent::v1_only;
    if (kind == TorrentKind::v2) flags = lt::create_torrent::v2_only;
    lt::create_torrent creator(storage, piece_size, flags);
    if (!tracker.empty()) creator.add_tracker(tracker);
    // The storage paths begin with name, so the hashes are read relative to the parent folder.
    lt::set_piece_hashes(creator, folder.string());
    const lt::entry torrent = creator.generate();

    std::vector<char> info;
    lt::bencode(std::back_inserter(info), torrent.dict().at("info"));
    // The v1 hash is SHA-1 of the bencoded info dictionary and the v2 hash is SHA-256 of it; a
    // hybrid torrent gets both.
    if (kind != TorrentKind::v2) made.v1 = hex(lt::hasher(info).final());
    if (kind != TorrentKind::v1) made.v2 = hex(lt::hasher256(info).final());

    made.file = folder / (name + ".torrent");
    std::ofstream out(made.file, std::ios::binary);
    lt::bencode(std::ostream_iterator<char>(out), torrent);
    return made;
}

std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace engine_test
