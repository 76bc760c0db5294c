// The default servers the engine knows, taken from the product's one configuration.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine {

struct Servers {
    std::vector<std::string> stun;      // host:port
    std::vector<std::string> dht;       // host:port
    std::vector<std::string> trackers;  // URLs
};

const Servers& default_servers();

// {"stun": [...], "dht": [...], "trackers": [...]}, as ready reports it.
nlohmann::ordered_json servers_object(const Servers& servers);

}  // namespace engine
