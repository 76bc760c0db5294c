/*
 * Builds the ordered JSON `alert` event for one libtorrent alert. describe_alert passes the
 * alert's name and a message callback to guarded_alert_event. That function writes event, type and
 * message, then calls add_fields to add the fields of whichever alert class matches. Some branches
 * also remove or read the message already written. Any exception along the way yields a rebuilt
 * event with a `fault` text instead of escaping.
 */
#include "alert_description.hpp"

#include "failure_kind.hpp"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session_stats.hpp>

namespace engine {

namespace {

using Event = nlohmann::ordered_json;

// alert_cast yields null for any other class, so at most one branch runs; an alert of an unlisted
// class keeps only type and message.
void add_fields(const lt::alert& alert, Event& event) {
    if (auto* a = lt::alert_cast<lt::listen_succeeded_alert>(&alert)) {
        event["address"] = a->address.to_string();
        event["port"] = a->port;
        event["socket"] = socket_type_text(a->socket_type);
    } else if (auto* a = lt::alert_cast<lt::listen_failed_alert>(&alert)) {
        event["address"] = a->address.to_string();
        event["port"] = a->port;
        event["socket"] = socket_type_text(a->socket_type);
        event["error"] = a->error.message();
    } else if (auto* a = lt::alert_cast<lt::external_ip_alert>(&alert)) {
        event["address"] = a->external_address.to_string();
    } else if (auto* a = lt::alert_cast<lt::incoming_connection_alert>(&alert)) {
        event["address"] = a->endpoint.address().to_string();
        event["port"] = a->endpoint.port();
        event["socket"] = socket_type_text(a->socket_type);
    } else if (auto* a = lt::alert_cast<lt::peer_connect_alert>(&alert)) {
        event["address"] = a->endpoint.address().to_string();
        // Relies on guarded_alert_event having written the message before add_fields runs;
        // outgoing is true when that text mentions an outgoing connection.
        event["outgoing"] = event["message"].get_ref<const std::string&>().find(
                                "outgoing connection") != std::string::npos;
    } else if (auto* a = lt::alert_cast<lt::dht_outgoing_get_peers_alert>(&alert)) {
        event["address"] = a->endpoint.address().to_string();
    } else if (auto* a = lt::alert_cast<lt::tracker_reply_alert>(&alert)) {
        event["peers"] = a->num_peers;
    } else if (auto* a = lt::alert_cast<lt::dht_reply_alert>(&alert)) {
        event["peers"] = a->num_peers;
    } else if (auto* a = lt::alert_cast<lt::dht_stats_alert>(&alert)) {
        long nodes = 0;
        // Sums the node counts of all routing-table buckets: two buckets holding 3 and 5 nodes
        // give nodes 8 and buckets 2.
        for (const auto& bucket : a->routing_table) nodes += bucket.num_nodes;
        event["nodes"] = nodes;
        event["buckets"] = a->routing_table.size();
        event["requests"] = a->active_requests.size();
    } else if (auto* a = lt::alert_cast<lt::session_stats_alert>(&alert)) {
        // For stats the counters replace the message, leaving event, type and values.
        event.erase("message");
        // The metric list is fixed for the life of the process, and its names are unique, so the
        // values are appended in order instead of being looked up one by one.
        static const std::vector<lt::stats_metric> metrics = lt::session_stats_metrics();
        // Each metric's value_index picks its slot in this counter array, so every name is paired
        // with its own value.
        const auto counters = a->counters();
        Event values = Event::object();
        auto& members = values.get_ref<Event::object_t&>();
        members.reserve(metrics.size());
        for (const auto& metric : metrics)
            members.emplace_back(metric.name, Event(counters[metric.value_index]));
        event["values"] = std::move(values);
    } else if (lt::alert_cast<lt::session_stats_header_alert>(&alert)) {
        event.erase("message");
    } else if (auto* a = lt::alert_cast<lt::alerts_dropped_alert>(&alert)) {
        // The number of alert types that lost alerts, which is what libtorrent keeps.
        event["dropped"] = a->dropped_alerts.count();
    }
}

}  // namespace

std::string socket_type_text(lt::socket_type_t type) {
    switch (type) {
        case lt::socket_type_t::tcp: return "tcp";
        case lt::socket_type_t::socks5: return "socks5";
        case lt::socket_type_t::http: return "http";
        case lt::socket_type_t::utp: return "utp";
        case lt::socket_type_t::i2p: return "i2p";
        case lt::socket_type_t::tcp_ssl: return "tcp_ssl";
        case lt::socket_type_t::socks5_ssl: return "socks5_ssl";
        case lt::socket_type_t::http_ssl: return "http_ssl";
        case lt::socket_type_t::utp_ssl: return "utp_ssl";
    }
    // Any value not covered by the cases is written as its number, so a cast of 42 yields "42".
    return std::to_string(static_cast<int>(type));
}

Event guarded_alert_event(const char* type, const std::function<std::string()>& message,
                          const std::function<void(Event&)>& add_fields) {
    try {
        Event event;
        event["event"] = "alert";
        event["type"] = type;
        event["message"] = message();
        add_fields(event);
        return event;
    } catch (...) {
        // Starts over from an empty event, so fields written before the failure are dropped and
        // the order stays event, type, message, fault.
        Event event;
        event["event"] = "alert";
        event["type"] = type;
        try {
            // The message is asked for again; if it fails a second time, an empty message keeps
            // the event's shape.
            event["message"] = message();
        } catch (...) {
            event["message"] = "";
        }
        event["fault"] = describe_current_failure();
        return event;
    }
}

Event describe_alert(const lt::alert& alert) {
    return guarded_alert_event(
        alert.what(), [&alert] { return alert.message(); }, [&alert](Event& event) { add_fields(alert, event); });
}

}  // namespace engine
