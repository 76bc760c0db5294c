#include "leftovers.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace host::disk {

namespace {

// Digits without a leading zero, as a number is written out: a name written any other way was not
// made by `temporary_name`.
template <class Number>
bool parse_whole(std::string_view text, Number& number) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// The writer's pid, when `name` is one of `file_name`'s temporary names.
bool writer_of(std::string_view name, std::string_view file_name, pid_t& pid) {
    if (!name.starts_with(file_name) || name.size() <= file_name.size() || name[file_name.size()] != '.') return false;
    name.remove_prefix(file_name.size() + 1);
    if (!name.ends_with(".tmp")) return false;
    name.remove_suffix(4);
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    std::uint64_t number = 0;
    return parse_whole(name.substr(0, dash), pid) && pid > 0 && parse_whole(name.substr(dash + 1), number);
}

// Only "no such process" says a writer is gone; a process of another user still counts as running.
bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::string temporary_name(const std::string& target, pid_t pid, std::uint64_t number) {
    return target + "." + std::to_string(pid) + "-" + std::to_string(number) + ".tmp";
}

void remove_leftovers(const std::string& target) {
    std::filesystem::path path(target);
    std::string file_name = path.filename().string();
    std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
    if (file_name.empty()) return;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    int at = ::dirfd(listing);
    const pid_t self = ::getpid();
    const std::time_t old_before = std::time(nullptr) - std::chrono::seconds(leftover_age).count();
    while (dirent* entry = ::readdir(listing)) {
        pid_t pid = 0;
        if (!writer_of(entry->d_name, file_name, pid) || pid == self) continue;
        struct stat status {};
        if (::fstatat(at, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_mtime >= old_before) continue;
        if (running(pid)) continue;
        ::unlinkat(at, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace host::disk
