/*
 * Keeps the names set_for_self added in one static list. environment_for_others then drops those
 * entries from environ when building what children see.
 */
#include "own_environment.hpp"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host::process {

namespace {

// Written only before the first thread starts, read afterwards.
std::vector<std::string>& set_names() {
    static std::vector<std::string> names;
    return names;
}

bool is_set_by_host(const char* entry) {
    const char* equals = std::strchr(entry, '=');
    // An entry without '=' is never matched, so children keep it.
    if (!equals) return false;
    std::string name(entry, equals);
    for (const std::string& own : set_names())
        if (own == name) return true;
    return false;
}

}  // namespace

void set_for_self(const char* name, const char* value) {
    // A name already present, even with an empty value, is neither changed nor recorded, so
    // children still see it.
    if (std::getenv(name)) return;
    // Only a successful setenv is recorded, so a failed one hides nothing from children.
    if (::setenv(name, value, 0) == 0) set_names().emplace_back(name);
}

std::vector<std::string> environment_for_others() {
    std::vector<std::string> entries;
    // Entries are copied in environ's order at the time of the call.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!is_set_by_host(*entry)) entries.emplace_back(*entry);
    return entries;
}

}  // namespace host::process
