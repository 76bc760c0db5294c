/*
 * Names the exception in flight by its demangled, shortened type and its what() text, for error
 * events and logs.
 */
#include "failure_kind.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace engine {

namespace {

std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // __cxa_demangle returns a malloc'd buffer, freed here by the unique_ptr; if demangling fails,
    // the mangled name is used as is.
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

std::string short_type_name(std::string_view demangled) {
    // Cut template arguments first: their own "::" must not count.
    const auto angle = demangled.find('<');
    if (angle != std::string_view::npos) demangled = demangled.substr(0, angle);
    const auto colons = demangled.rfind("::");
    // "ns::holder<std::pair<int, int>>" is cut to "ns::holder" and then to "holder".
    if (colons != std::string_view::npos) demangled = demangled.substr(colons + 2);
    return std::string(demangled);
}

std::string describe_current_failure() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string kind = type ? short_type_name(demangle(type->name())) : "unknown";
    try {
        // Rethrowing is the only way to reach what(); an exception not derived from std::exception
        // gives the kind with empty text.
        throw;
    } catch (const std::exception& failure) {
        return kind + ": " + failure.what();
    } catch (...) {
        return kind + ": ";
    }
}

}  // namespace engine
