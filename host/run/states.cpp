/*
 * Implements the type-keyed store behind States. Insert and lookup scan the entries in order under
 * one shared mutex: writers take it alone, readers share it. A second registration of a type, or a
 * lookup of a type never added, ends the process through fatal with the readable type name.
 */
#include "states.hpp"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>

namespace host::run {

namespace {

// The flush pushes the message out before abort, which skips the normal exit path.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "fatal: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

std::string type_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails. The demangled buffer is malloc'd, so
    // it is freed here; free(nullptr) does nothing.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

void States::insert(const std::type_info& type, std::shared_ptr<void> value) {
    std::unique_lock lock(mutex_);
    // The duplicate check and the push run under the same exclusive lock, so two racing adds of
    // one type cannot both insert.
    for (const auto& entry : entries_)
        if (entry.type == std::type_index(type)) fatal("the state " + type_name(type) + " was registered twice");
    entries_.push_back(Entry{std::type_index(type), type_name(type), std::move(value)});
}

void* States::find(const std::type_info& type) const {
    {
        std::shared_lock lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.type == std::type_index(type)) return entry.value.get();
    }
    fatal("the state " + type_name(type) + " was never registered");
}

std::vector<std::string> States::names() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : entries_) names.push_back(entry.name);
    return names;
}

}  // namespace host::run
