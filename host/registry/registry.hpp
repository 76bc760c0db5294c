// The registry commands the page uses where a registry exists. Linux keeps no registry: each of them
// fails with the same words, whatever it is asked.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <string>

namespace host::registry {

// What opens a kind, where a registry can tell: keys `program`, then `executable`.
struct Opener {
    std::string program;
    std::string executable;
};

inline void to_json(nlohmann::ordered_json& json, const Opener& opener) {
    json = nlohmann::ordered_json::object();
    json["program"] = opener.program;
    json["executable"] = opener.executable;
}

inline plinth::Error unavailable() { return plinth::fail("registry: there's no registry on this platform"); }

}  // namespace host::registry
