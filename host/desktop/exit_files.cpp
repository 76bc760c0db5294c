/*
 * Collects the newest text per path under one mutex and writes the whole collection out in one
 * call at exit, reporting each failed write as one line and carrying on with the rest.
 */
#include "exit_files.hpp"

#include <disk/disk.hpp>

#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

namespace host::desktop {

void ExitFiles::hold(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text.empty())
        files_.erase(path);
    else
        files_[path] = text;
}

void ExitFiles::write_all(std::ostream& errors) {
    std::lock_guard lock(mutex_);
    // Swapping the map out leaves it empty, so a second call finds nothing to write; the lock
    // stays held through the loop, so a hold made meanwhile waits until every write is done.
    std::map<std::string, std::string> files = std::exchange(files_, {});
    for (const auto& [path, text] : files) {
        auto written = disk::write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        if (!written) errors << "could not write " << path << " on the way out: " << written.error() << std::endl;
    }
}

void desktop_exit_write(ExitFiles& files) { files.write_all(std::cerr); }

}  // namespace host::desktop
