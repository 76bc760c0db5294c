// Taking a lock file: the single-instance lock and every download folder's lock go through here, so
// both agree on how a lock file is opened and what "held elsewhere" means.
#pragma once

#include <plinth/fd.hpp>
#include <plinth/result.hpp>

#include <string>
#include <variant>

namespace host::instance {

// An open file that holds an exclusive advisory lock; closing it (destruction) drops the lock.
class LockFile {
public:
    explicit LockFile(int fd) : fd_(fd) {}

    int fd() const { return fd_.get(); }

private:
    plinth::Fd fd_;
};

// Another open file holds the lock (normally another running copy).
struct HeldElsewhere {};

using Taken = std::variant<LockFile, HeldElsewhere>;

// The single-instance lock and the handoff socket in a data folder; a copy replacing another waits on
// the same lock, so every caller names them here.
std::string lock_path(const std::string& data);
std::string socket_path(const std::string& data);

// Opens `path` for reading and writing (created with mode 0666 less the umask, never truncated) and
// takes the lock without waiting. Fails with the system's error text.
plinth::Result<Taken> take(const std::string& path);

}  // namespace host::instance
