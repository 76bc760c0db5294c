/*
 * Drives the engine binary through its pipes. Each command's answer is found by sending a marker
 * command after it and collecting every line up to the marker's known error reply. Polling repeats
 * that exchange until a wanted event arrives.
 */
#include "engine_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace engine_test {

std::string engine_path() { return TOLVANE_ENGINE_PATH; }

std::vector<std::string> EngineProcess::replies_until_marker() {
    // The counter gives each marker its own name, so a reply left over from an earlier marker
    // cannot end this wait; the first call uses "marker-1".
    const std::string marker = "marker-" + std::to_string(++markers_);
    // Starts with a line feed so that bytes sent without one are ended first.
    write("\n{\"command\":\"" + marker + "\"}\n");
    const std::string marker_reply =
        R"({"event":"error","message":"unknown command","command":")" + marker + "\"}";
    std::vector<std::string> lines;
    // The loop throws if the output ends, or if 20 s pass without a line, before the marker's
    // reply shows up.
    while (auto line = read_line(20s)) {
        if (*line == marker_reply) return lines;
        lines.push_back(*line);
    }
    throw std::runtime_error("the engine did not answer the marker " + marker);
}

std::optional<Json> EngineProcess::poll_until(const std::function<bool(const Json&)>& wanted,
                                              std::chrono::milliseconds timeout,
                                              std::vector<Json>* seen) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        write("{\"command\":\"poll\"}\n");
        std::optional<Json> found;
        // Every line of a round is parsed and added to seen, even after a match, but only the
        // first match is kept.
        for (const auto& line : replies_until_marker()) {
            Json event = Json::parse(line);
            if (seen) seen->push_back(event);
            if (!found && wanted(event)) found = event;
        }
        if (found) return found;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

int EngineProcess::free_port(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    // Binding to port 0 lets the kernel choose a port, which getsockname reports. The socket is
    // closed before returning, so the port is free only at that moment.
    return ntohs(local.sin_port);
}

}  // namespace engine_test
