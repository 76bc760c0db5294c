/*
 * Keeps each torrent's session data as two files named by its id in the folder's session folder:
 * metadata and libtorrent resume data. stored_ids finds the ids by scanning file names,
 * load_stored reads the two files apart and merges them, and put_aside renames any file libtorrent
 * could not parse. save_metadata and save_resume write the files and forget_stored deletes both.
 * Resume data is saved without the metadata, so load_stored puts the metadata file's torrent_info
 * back into it.
 */
#include "torrent_store.hpp"

#include "session_file.hpp"
#include "transfer_status.hpp"

#include <libtorrent/load_torrent.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <algorithm>
#include <set>
#include <libtorrent/error_code.hpp>

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* metadata_suffix = ".torrent";
constexpr const char* resume_suffix = ".resume";

fs::path metadata_path(const std::string& folder, const std::string& id) {
    return session_folder(folder) / (id + metadata_suffix);
}

fs::path resume_path(const std::string& folder, const std::string& id) {
    return session_folder(folder) / (id + resume_suffix);
}

// `to` gets the new name when the rename works; otherwise it stays empty and the rename's failure
// is added to libtorrent's reason.
SetAside put_aside(const fs::path& file, const std::string& reason) {
    SetAside record{file.string(), "", reason};
    if (auto moved = set_aside(file)) record.to = moved->string();
    else record.message += "; could not set it aside: " + moved.error();
    return record;
}

}  // namespace

fs::path session_folder(const std::string& folder) { return fs::path(folder) / ".tolvane"; }

std::vector<std::string> stored_ids(const std::string& folder) {
    // A set, so an id with both files is listed once and the result comes out sorted.
    std::set<std::string> ids;
    std::error_code error;
    // An error opening or advancing the folder ends the scan with what was gathered so far, so a
    // missing session folder gives an empty list.
    for (fs::directory_iterator entry(session_folder(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path name = entry->path().filename();
        const std::string suffix = name.extension().string();
        // extension() takes only the last suffix, so "x.resume.new" and "<id>.resume.damaged" end
        // in ".new" and ".damaged" and are skipped.
        if (suffix != metadata_suffix && suffix != resume_suffix) continue;
        const std::string stem = name.stem().string();
        // Stems that are not 40 or 64 lower-case hex digits, such as "0123" or "nothex", are
        // ignored.
        if (looks_like_id(stem)) ids.insert(stem);
    }
    return {ids.begin(), ids.end()};
}

StoredTorrent load_stored(const std::string& folder, const std::string& id) {
    StoredTorrent stored;
    std::optional<lt::add_torrent_params> from_metadata;
    const fs::path metadata = metadata_path(folder, id);
    std::error_code error;
    // An error while checking counts as the file being absent.
    if (fs::exists(metadata, error)) {
        try {
            from_metadata = lt::load_torrent_file(metadata.string());
        } catch (const lt::system_error& failure) {
            stored.set_aside.push_back(put_aside(metadata, failure.code().message()));
        }
    }
    std::optional<lt::add_torrent_params> from_resume;
    const fs::path resume = resume_path(folder, id);
    if (fs::exists(resume, error)) {
        auto bytes = read_whole(resume);
        lt::error_code failure;
        if (bytes) {
            auto params = lt::read_resume_data(*bytes, failure);
            if (!failure) from_resume = std::move(params);
        }
        // A file that could not be read is left where it is, with an empty `to`; only one that was
        // read but failed to parse is renamed.
        if (!bytes) stored.set_aside.push_back({resume.string(), "", "could not read it: " + bytes.error()});
        else if (failure) stored.set_aside.push_back(put_aside(resume, failure.message()));
    }
    stored.has_metadata = from_metadata.has_value();
    stored.from_resume = from_resume.has_value();
    if (from_resume) {
        // The resume file was written without ti, so the torrent_info comes from the metadata
        // file; with no usable metadata file the params carry no ti.
        if (from_metadata) from_resume->ti = from_metadata->ti;
        stored.params = std::move(from_resume);
    } else if (from_metadata) {
        stored.params = std::move(from_metadata);
    }
    return stored;
}

plinth::Result<void> save_metadata(const std::string& folder, const std::string& id,
                                   const lt::add_torrent_params& params) {
    std::vector<char> bytes;
    try {
        // A v2 torrent fetched by magnet link may not have every piece layer yet; the resume
        // data keeps the hash trees as they grow.
        bytes = lt::write_torrent_file_buf(params, lt::write_flags::allow_missing_piece_layer);
    } catch (const lt::system_error& failure) {
        return plinth::fail(failure.code().message());
    }
    return write_whole(metadata_path(folder, id), bytes);
}

plinth::Result<void> save_resume(const std::string& folder, const std::string& id,
                                 const lt::add_torrent_params& params) {
    // The metadata has a file of its own: leaving it out keeps the often rewritten resume data small.
    lt::add_torrent_params without_metadata = params;
    // Only this copy loses ti; the caller's params keep theirs.
    without_metadata.ti.reset();
    return write_whole(resume_path(folder, id), lt::write_resume_data_buf(without_metadata));
}

plinth::Result<void> forget_stored(const std::string& folder, const std::string& id) {
    // The files are removed in order, and a failure on the metadata file returns before the resume
    // file is tried.
    for (const fs::path& file : {metadata_path(folder, id), resume_path(folder, id)}) {
        std::error_code error;
        fs::remove(file, error);
        if (error) return plinth::fail(error.message());
    }
    return {};
}

}  // namespace engine
