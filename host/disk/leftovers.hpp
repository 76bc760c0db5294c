// What killed writes leave behind: disk_write writes "<target>.<pid>-<n>.tmp" beside its target and
// renames it over the target, so a writer killed in between leaves its temporary file there.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace host::disk {

// A temporary file this young may belong to a write still under way, even when its pid names no
// process here (a writer in another pid namespace, such as a sandboxed copy, sharing the folder).
inline constexpr std::chrono::minutes leftover_age{10};

// The temporary name a write of `target` by process `pid` uses for its `number`th write.
std::string temporary_name(const std::string& target, pid_t pid, std::uint64_t number);

// Removes the temporary files of `target` whose writer is gone: named exactly as `temporary_name`
// names them, regular files, older than `leftover_age`, and written by a pid that is neither this
// process nor any running one. Any other file stays; failures are ignored.
void remove_leftovers(const std::string& target);

}  // namespace host::disk
