// What the engine was built with, for the About page.
#pragma once

#include <string>

namespace engine {

// The compiler, C++ standard library and language standard, e.g.
// "GCC 12.2.0, libstdc++ 12 (20220819), C++20".
std::string runtime_text();

// The engine is always a compiled, self-contained program, never run from source.
constexpr bool frozen = true;

}  // namespace engine
