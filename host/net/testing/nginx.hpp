// nginx on a free loopback port with a certificate from a throwaway CA made for this run, serving
// the files the test puts in its folder and a few fixed answers.
#pragma once

#include "child.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace host::net::testing {

class Nginx {
public:
    Nginx();
    // https://127.0.0.1:<port>/<path>
    std::string url(const std::string& path) const;
    // The throwaway CA's certificate, to trust instead of the system's store.
    std::string ca() const { return folder_ / "ca.pem"; }
    // Where a served file goes: url("name") serves www("name").
    std::string www(const std::string& name) const { return folder_ / ("www/" + name); }
    std::uint16_t port() const { return port_; }
    // The server's certificate and key, for other test servers on loopback.
    std::string certificate() const { return folder_ / "server.pem"; }
    std::string key() const { return folder_ / "server.key"; }

private:
    TempFolder folder_;
    std::uint16_t port_;
    std::optional<Child> child_;
};

}  // namespace host::net::testing
