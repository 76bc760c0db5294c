// The page's file-system commands: thin wrappers over one system call each, answering a value or
// the system's own error text ("No such file or directory (os error 2)"), which the page relies on.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace host::disk {

struct FileStat {
    bool is_file = false;
    bool is_dir = false;
    bool is_symlink = false;
    std::uint64_t size = 0;
    // Whole milliseconds since 1970; 0 when the system has no such time or it lies before 1970.
    std::uint64_t atime = 0;
    std::uint64_t mtime = 0;
    std::uint64_t ctime = 0;  // birth time, not the inode change time
    std::uint64_t device = 0;

    nlohmann::ordered_json to_json() const;
};

struct Access {
    bool read = false;
    bool write = false;
    bool execute = false;

    nlohmann::ordered_json to_json() const;
};

struct DirEntry {
    std::string name;  // invalid UTF-8 replaced by U+FFFD
    bool is_file = false;
    bool is_dir = false;
    bool is_symlink = false;
    std::uint64_t size = 0;

    nlohmann::ordered_json to_json() const;
};

// So that JSON conversion (lists of records included) finds each record's own key order.
inline void to_json(nlohmann::ordered_json& json, const FileStat& stat) { json = stat.to_json(); }
inline void to_json(nlohmann::ordered_json& json, const Access& access) { json = access.to_json(); }
inline void to_json(nlohmann::ordered_json& json, const DirEntry& entry) { json = entry.to_json(); }

plinth::Result<std::vector<std::uint8_t>> read(const std::string& path);
// Replaces the file whole: written beside it as "<target>.<pid>-<n>.tmp" and renamed over it.
plinth::Result<void> write(const std::string& path, const std::vector<std::uint8_t>& data);
plinth::Result<void> mkdir(const std::string& path);
plinth::Result<void> hide(const std::string& path);
plinth::Result<FileStat> stat(const std::string& path);
plinth::Result<void> rmtree(const std::string& path);
plinth::Result<std::uint64_t> space(const std::string& path);
plinth::Result<Access> access(const std::string& path);
plinth::Result<void> copy(const std::string& source, const std::string& destination);
plinth::Result<std::vector<DirEntry>> readdir(const std::string& path);

}  // namespace host::disk
