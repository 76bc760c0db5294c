/*
 * Looks for a UPnP internet gateway on the local network through miniupnpc and asks it for its
 * external address. upnp searches for both gateway versions and lists the answers in the order
 * they arrived. It then walks the list, skipping repeated description URLs, and hands each device
 * to ask_gateway until one has a WAN connection to ask. ask_gateway fills the caller's Upnp with
 * the description, service, control URL, raw SOAP answer and address, or with the reason it
 * stopped. The result is returned with the elapsed time even when nothing was found.
 */
#include "upnp.hpp"

#include "stun_exchange.hpp"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/miniwget.h>
#include <miniupnpc/upnpreplyparse.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace host::net {

namespace {

using Clock = std::chrono::steady_clock;

// These deleters release the device list and the buffers freed with free on every return path.
struct DevicesFree {
    void operator()(UPNPDev* list) const { freeUPNPDevlist(list); }
};
struct MemoryFree {
    void operator()(void* memory) const { std::free(memory); }
};

// The value of one element of a SOAP answer, or empty.
std::string value_in(const std::string& answer, const char* name) {
    NameValueParserData parsed{};
    ParseNameValue(answer.data(), static_cast<int>(answer.size()), &parsed);
    const char* value = GetValueFromNameValueList(&parsed, name);
    // The value is copied into text before ClearNameValueList releases the parsed list it points
    // into.
    std::string text = value ? value : "";
    ClearNameValueList(&parsed);
    return text;
}

// Reads one gateway's description and asks its WAN connection; false when it has none to ask.
bool ask_gateway(const UpnpDevice& device, unsigned scope, Upnp& result) {
    int size = 0;
    int status = 0;
    std::unique_ptr<char, MemoryFree> description(static_cast<char*>(miniwget(device.location.c_str(), &size, scope, &status)));
    if (!description) {
        result.error = "the description at " + device.location + " did not load";
        return false;
    }
    IGDdatas data{};
    parserootdesc(description.get(), size, &data);
    // An empty first service type means the description names no WAN connection service; returning
    // false lets upnp try the next device.
    if (data.first.servicetype[0] == '\0') {
        result.error = device.location + " describes no WAN connection";
        return false;
    }
    // This clears the error a previous device left, since this device is the one that will be
    // reported.
    result.error.clear();
    UPNPUrls urls{};
    GetUPNPUrls(&urls, &data, device.location.c_str(), scope);
    result.location = device.location;
    // The description is kept by the size miniwget reports rather than up to a terminator.
    result.description.assign(description.get(), static_cast<std::size_t>(size));
    result.service = data.first.servicetype;
    result.control = urls.controlURL ? urls.controlURL : "";
    int answer_size = 0;
    std::unique_ptr<char, MemoryFree> answer(
        simpleUPnPcommand(-1, result.control.c_str(), result.service.c_str(), "GetExternalIPAddress", nullptr, &answer_size));
    // The URLs are freed right after the command, because the control URL has already been copied
    // into result.
    FreeUPNPUrls(&urls);
    if (!answer) {
        result.error = "GetExternalIPAddress got no answer from " + result.control;
        // From here on, every return is true, so a gateway whose control URL was asked ends the
        // search even when its answer is an error.
        return true;
    }
    result.answer.assign(answer.get(), static_cast<std::size_t>(answer_size));
    std::string code = value_in(result.answer, "errorCode");
    if (!code.empty()) {
        std::string said = value_in(result.answer, "errorDescription");
        result.error = "the router answered UPnP error " + code + (said.empty() ? "" : ", " + said);
        return true;
    }
    result.address = value_in(result.answer, "NewExternalIPAddress");
    if (result.address.empty()) result.error = "the answer names no external address";
    return true;
}

}  // namespace

nlohmann::ordered_json UpnpDevice::to_json() const { return {{"location", location}, {"st", st}, {"usn", usn}}; }

nlohmann::ordered_json Upnp::to_json() const {
    // An ordered_json object keeps its keys in the order written here.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UpnpDevice& device : devices) list.push_back(device.to_json());
    return {{"devices", std::move(list)},  {"location", location}, {"description", description},
            {"service", service},          {"control", control},   {"answer", answer},
            {"address", address},          {"milliseconds", milliseconds}, {"error", error}};
}

plinth::Result<Upnp> upnp(std::uint64_t seconds) {
    // The clamp below turns seconds into the search wait in milliseconds: 1 second gives 500,
    // raised to 1000; 3 gives 1500; 10 gives 5000, cut to 2000.
    const Clock::time_point start = Clock::now();
    // Both versions of the gateway; the search waits once, after the last, for answers to either.
    static const char* const gateways[] = {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                                           "urn:schemas-upnp-org:device:InternetGatewayDevice:2", nullptr};
    // Half the time for the search leaves the rest for the description and the answer; SSDP asks
    // devices to answer within whole seconds, so one is the least.
    int wait = static_cast<int>(std::clamp<std::uint64_t>(seconds * 500, 1000, 2000));
    int error = 0;
    // The 0 keeps the search on IPv4 and the last argument asks for every type listed; `error`
    // receives the reason a search could not be sent.
    std::unique_ptr<UPNPDev, DevicesFree> found(
        upnpDiscoverDevices(gateways, wait, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error, 1));

    Upnp result;
    std::vector<unsigned> scopes;
    for (UPNPDev* device = found.get(); device != nullptr; device = device->pNext) {
        result.devices.push_back({device->descURL, device->st, device->usn});
        // Scopes are kept beside the devices and reversed with them, so index i of both names the
        // same device.
        scopes.push_back(device->scope_id);
    }
    // The library keeps the latest answer first.
    std::reverse(result.devices.begin(), result.devices.end());
    std::reverse(scopes.begin(), scopes.end());

    if (result.devices.empty()) {
        // With no device found, the error tells a search that failed to go out from one that
        // nobody answered.
        result.error = error != UPNPDISCOVER_SUCCESS ? "the UPnP search could not be sent" : "no answer to the UPnP search";
    }
    std::vector<std::string> asked;
    for (std::size_t i = 0; i < result.devices.size(); ++i) {
        const UpnpDevice& device = result.devices[i];
        // A gateway answers once for each version searched, from one description.
        if (std::find(asked.begin(), asked.end(), device.location) != asked.end()) continue;
        asked.push_back(device.location);
        // ask_gateway answers false only when the device could not be asked, so the loop moves on;
        // its error stays in the result unless a later device replaces it.
        if (ask_gateway(device, scopes[i], result)) break;
    }
    result.milliseconds = elapsed_ms(start, Clock::now());
    return result;
}

}  // namespace host::net
