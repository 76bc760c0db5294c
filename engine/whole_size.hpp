// Gives a torrent's files their whole size on the disk before anything is written to them. A torrent
// that does not fit then stops at once with the system's "No space left on device", instead of
// filling the disk to the last block first, and a disk that fills later cannot fail a write into
// space already taken.
#pragma once

#include "transfer_status.hpp"

#include <libtorrent/file_storage.hpp>

#include <string>

namespace engine {

// Makes each file the torrent downloads (its folders too) and reserves its whole size. What a file
// holds already is left as it is; space is only added. A file system that cannot reserve space
// (FAT, some network ones) leaves the file as it is, to grow as it is written. On failure, the
// system's words and the file, relative to the folder; nothing when all is well.
TransferTrouble take_whole_size(const lt::file_storage& files, const std::string& folder);

}  // namespace engine
