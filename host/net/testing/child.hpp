// Servers the tests start themselves (coturn, nginx) on loopback, and stop by their own pid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::net::testing {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A program started with its output in a log file; stopped (SIGTERM, then SIGKILL) by its pid.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& log);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    int pid() const { return pid_; }
    bool running();
    void stop();

private:
    int pid_ = -1;
};

// A port that was free on `address` a moment ago (`udp` or TCP).
std::uint16_t free_port(const std::string& address, bool udp);
// Whether UDP `port` on `address` is in use now.
bool udp_port_taken(const std::string& address, std::uint16_t port);

// Runs a shell command line for fixture setup (openssl); answers its exit status.
int run(const std::string& command);

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

}  // namespace host::net::testing
