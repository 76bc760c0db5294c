/*
 * Assembles the build description that runtime_text answers from three helpers, each choosing its
 * text at compile time from predefined macros, and joins them as compiler, library and language
 * with ", " between.
 */
#include "runtime_info.hpp"

#include <version>

namespace engine {

namespace {

std::string compiler() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown compiler";
#endif
}

std::string standard_library() {
#if defined(_LIBCPP_VERSION)
    return "libc++ " + std::to_string(_LIBCPP_VERSION);
#elif defined(_GLIBCXX_RELEASE)
    return "libstdc++ " + std::to_string(_GLIBCXX_RELEASE) + " (" + std::to_string(__GLIBCXX__) + ")";
#else
    return "unknown C++ library";
#endif
}

std::string language() {
#if __cplusplus > 202002L
    return "C++23";
#elif __cplusplus >= 202002L
    return "C++20";
#else
    return "C++" + std::to_string(__cplusplus);
#endif
}

}  // namespace

std::string runtime_text() {
    std::string name = compiler();
    // __clang_version__ ends with a space and carries a parenthesised build tag on some systems.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name + ", " + standard_library() + ", " + language();
}

}  // namespace engine
