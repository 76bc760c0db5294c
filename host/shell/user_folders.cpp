/*
 * Picks a user folder: the desktop's non-empty name first, else home joined with the fallback
 * name, else nothing.
 */
#include "user_folders.hpp"

#include <filesystem>

namespace host::shell {

std::optional<std::string> user_folder(const char* named, const std::string& home, const std::string& fallback) {
    if (named != nullptr && *named != '\0') return std::string(named);
    if (home.empty()) return std::nullopt;
    return (std::filesystem::path(home) / fallback).string();
}

}  // namespace host::shell
