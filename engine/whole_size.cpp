/*
 * Walks every file of a torrent's storage, skipping pad files, symlinks and empty files; for each
 * one it creates the parent folders and the file, then reserves its full size with fallocate when
 * the file is shorter. The first failure ends the walk with the system's words and the file's path
 * relative to the folder.
 */
#include "whole_size.hpp"

#include <plinth/fd.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace engine {

namespace {

TransferTrouble trouble(int number, const lt::file_storage& files, lt::file_index_t index) {
    // file_path without a folder gives the path relative to the download folder.
    return {std::strerror(number), files.file_path(index)};
}

}  // namespace

TransferTrouble take_whole_size(const lt::file_storage& files, const std::string& folder) {
    for (const lt::file_index_t index : files.file_range()) {
        if (files.pad_file_at(index) || (files.file_flags(index) & lt::file_storage::flag_symlink)) continue;
        const std::int64_t size = files.file_size(index);
        if (size == 0) continue;
        const std::filesystem::path path = files.file_path(index, folder);
        std::error_code made;
        std::filesystem::create_directories(path.parent_path(), made);
        if (made) return trouble(made.value(), files, index);
        plinth::Fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (!file.valid()) return trouble(errno, files, index);
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return trouble(errno, files, index);
        // A file already at or past its size is never shortened.
        if (info.st_size >= size) continue;
        // Not posix_fallocate: where the file system cannot reserve space, the C library would write
        // the whole size in zeros, which for a large torrent on a USB stick takes minutes.
        int failure = 0;
        // The call is retried while a signal interrupts it.
        do {
            failure = ::fallocate(file.get(), 0, 0, size) == 0 ? 0 : errno;
        } while (failure == EINTR);
        // EOPNOTSUPP means the file system cannot reserve space, so the file is left to grow as it
        // is written.
        if (failure == EOPNOTSUPP) continue;
        if (failure != 0) return trouble(failure, files, index);
        if (const int closing = file.close_checked(); closing != 0) return trouble(closing, files, index);
    }
    return {};
}

}  // namespace engine
