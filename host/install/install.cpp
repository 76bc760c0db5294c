#include "install.hpp"

#include <instance/take.hpp>
#include <log/log.hpp>
#include <process/spawn.hpp>
#include <tolvane/config.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace host::install {

namespace {

namespace fs = std::filesystem;

void say(const std::string& message) { log::host(message); }

// The argument after the first `flag`; none when the flag is absent or last.
std::optional<std::string> value_of(const std::vector<std::string>& args, std::string_view flag) {
    auto found = std::find(args.begin(), args.end(), flag);
    if (found == args.end() || std::next(found) == args.end()) return std::nullopt;
    return *std::next(found);
}

// The program folder: the one that holds the executable and the engine's folder beside it.
std::optional<std::string> program_folder(const std::string& executable) {
    if (executable.empty()) return std::nullopt;
    fs::path folder = fs::path(executable).parent_path();
    std::error_code ignored;
    if (folder.empty() || !fs::is_directory(folder / (std::string(tolvane::config::product_name) + "-engine"), ignored))
        return std::nullopt;
    return folder.string();
}

// Tries the lock every lock_try_every until it is taken or lock_wait has passed since the first try.
std::optional<instance::LockFile> wait_for_lock(const std::string& data) {
    const auto first = std::chrono::steady_clock::now();
    if (data.empty()) {
        say("replace: couldn't take the lock, so can't tell when the old copy has gone: no data folder");
        return std::nullopt;
    }
    const std::string path = instance::lock_path(data);
    for (;;) {
        auto taken = instance::take(path);
        if (!taken.ok()) {
            say("replace: couldn't take the lock, so can't tell when the old copy has gone: " + taken.error());
            return std::nullopt;
        }
        if (auto* file = std::get_if<instance::LockFile>(&taken.value())) {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first);
            say("replace: took the lock after " + std::to_string(waited.count()) + " ms");
            return std::move(*file);
        }
        if (std::chrono::steady_clock::now() - first >= lock_wait) {
            say("replace: the old copy never let go of the lock, so it's left as it is");
            return std::nullopt;
        }
        std::this_thread::sleep_for(lock_try_every);
    }
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Each path takes the other's content in one step, or nothing changes.
plinth::Result<void> swap_folders(const std::string& one, const std::string& other) {
    if (has_nul(one) || has_nul(other)) return plinth::fail("the path contains a NUL byte");
    if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) return plinth::last_os_error();
    return {};
}

// A new modification time, so that the desktop notices the folder changed.
plinth::Result<void> touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return plinth::last_os_error();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    int failed = ::futimens(fd, times);
    int error = errno;
    ::close(fd);
    if (failed != 0) return plinth::os_error(error);
    return {};
}

}  // namespace

bool start(const Context& context) {
    auto replaced = value_of(context.args, "--replace");
    if (!replaced) return false;
    if (auto folder = value_of(context.args, "--log")) (void)log::start(*folder);

    auto own = program_folder(context.executable);
    if (!own) {
        say("replace: this copy isn't running from an app bundle, so there's nothing to put in place");
        return true;
    }
    say("replace: " + *replaced + " with this copy at " + *own);

    auto lock = wait_for_lock(context.data);
    if (!lock) return true;

    if (auto swapped = swap_folders(*own, *replaced); swapped.ok()) {
        say("replace: swapped, so the newer version is at " + *replaced);
        if (auto touched = touch(*replaced); !touched.ok())
            say("replace: couldn't touch the new bundle, so the system may notice it late: " + touched.error());
    } else {
        say("replace: couldn't swap, so both are where they were, and the old copy opens again: " + swapped.error());
    }

    // Whatever now sits at the replaced place is started on its own, outliving this run; it waits for
    // this run's lock, which goes when this process leaves.
    const std::string program = (fs::path(*replaced) / fs::path(context.executable).filename()).string();
    process::SpawnOptions detached;
    detached.own_session = true;
    if (auto started = process::spawn(program, {"--update"}, detached); started.ok())
        say("replace: opened it, and leaving");
    else
        say("replace: couldn't run open: " + started.error());
    return true;
}

}  // namespace host::install
