// Download folder locks: the lock files this copy holds, keyed by canonical path, so that every way
// of writing one file's path is one lock, and a held lock is never opened (and refused) a second time.
#pragma once

#include <instance/take.hpp>

#include <map>
#include <mutex>
#include <string>

namespace host::locks {

class Locks {
public:
    // "held", "busy", or "trouble: " and the system's reason. Never fails as a command.
    std::string take(const std::string& path);
    // Drops the lock if this copy holds it; every problem is ignored.
    void release(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, instance::LockFile> held_;
};

}  // namespace host::locks
