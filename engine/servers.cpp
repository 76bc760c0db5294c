/*
 * Builds the default server lists once from tolvane::config and turns a Servers into the JSON
 * object the engine reports.
 */
#include "servers.hpp"

#include <tolvane/config.hpp>

namespace engine {

namespace {

// Works for any list whose items have host and port, e.g. host "x" and port 3478 give "x:3478".
template <class List>
std::vector<std::string> host_ports(const List& list) {
    std::vector<std::string> out;
    for (const auto& server : list)
        out.push_back(std::string(server.host) + ":" + std::to_string(server.port));
    return out;
}

}  // namespace

const Servers& default_servers() {
    // A function-local static, built on the first call only; every caller shares the same object.
    static const Servers servers = [] {
        Servers s;
        s.stun = host_ports(tolvane::config::stun_servers);
        s.dht = host_ports(tolvane::config::dht_nodes);
        for (auto url : tolvane::config::trackers) s.trackers.emplace_back(url);
        return s;
    }();
    return servers;
}

nlohmann::ordered_json servers_object(const Servers& servers) {
    // ordered_json keeps insertion order, so the keys come out as stun, dht, trackers.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["stun"] = servers.stun;
    object["dht"] = servers.dht;
    object["trackers"] = servers.trackers;
    return object;
}

}  // namespace engine
