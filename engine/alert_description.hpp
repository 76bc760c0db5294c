// Turning one libtorrent alert into an `alert` event: its type and message, then the fields that
// matter for its class.
#pragma once

#include <nlohmann/json.hpp>

#include <libtorrent/alert.hpp>
#include <libtorrent/socket_type.hpp>

#include <functional>
#include <string>

namespace engine {

// The name under which libtorrent's enumeration lists a socket type ("tcp", "utp", ...).
// libtorrent 2.0 exports no function for this, so the enumeration is mapped here.
std::string socket_type_text(lt::socket_type_t type);

// Never throws: a failure while describing gives the alert's type and message and a `fault`.
nlohmann::ordered_json describe_alert(const lt::alert& alert);

// The guard around one description, apart from libtorrent's alert classes so that its failure
// path can be shown: `type` and `message` start the event, `add_fields` completes it.
nlohmann::ordered_json guarded_alert_event(const char* type, const std::function<std::string()>& message,
                                           const std::function<void(nlohmann::ordered_json&)>& add_fields);

}  // namespace engine
