/*
 * Holds this process's lock files in a map keyed by each path's canonical form, so every spelling
 * of one file reaches one entry. take checks the map under the mutex, asks instance::take for the
 * system lock, then resolves the path again to store the file. release resolves outside the mutex
 * and erases the entry, which closes the file and drops its lock.
 */
#include "locks.hpp"

#include <cstdlib>
#include <optional>

namespace host::locks {

namespace {

std::optional<std::string> canonical(const std::string& path) {
    // With a null buffer realpath allocates the answer, freed below; it fails for a file that does
    // not exist yet.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string text = resolved;
    std::free(resolved);
    return text;
}

}  // namespace

std::string Locks::take(const std::string& path) {
    // Cut at a NUL the path would name another file, which this copy would then lock instead.
    if (path.find('\0') != std::string::npos) return "trouble: file name contained an unexpected NUL byte";
    std::lock_guard guard(mutex_);
    // A lock file not yet created cannot resolve, so it is never found here and goes on to
    // instance::take.
    if (auto known = canonical(path); known && held_.count(*known)) return "held";

    auto taken = instance::take(path);
    if (!taken.ok()) return "trouble: " + taken.error();
    if (std::holds_alternative<instance::HeldElsewhere>(*taken)) return "busy";
    instance::LockFile file = std::get<instance::LockFile>(std::move(*taken));

    // Resolved again after the take, since instance::take may have just created the file realpath
    // needs.
    auto key = canonical(path);
    if (!key) return "trouble: " + plinth::last_os_error().text;  // `file` closes, dropping the lock
    // The map now owns the LockFile; erasing its entry is what releases the lock.
    held_.insert_or_assign(*key, std::move(file));
    return "held";
}

void Locks::release(const std::string& path) {
    if (path.find('\0') != std::string::npos) return;
    auto key = canonical(path);
    // A path that no longer resolves cannot be in the map, so there is nothing to drop.
    if (!key) return;
    std::lock_guard guard(mutex_);
    held_.erase(*key);
}

}  // namespace host::locks
