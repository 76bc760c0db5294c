#include "raw_answer.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace host::net::testing {

RawAnswer::RawAnswer(const Nginx& certificate_of, const std::string& bytes, int hold_seconds)
    : port_(free_port("127.0.0.1", false)) {
    std::ofstream(folder_ / "answer") << bytes;
    std::string log = folder_ / "output.txt";
    // s_server sends what it reads on its input once a client has shaken hands; the input ends (and
    // with it the connection) after the hold. exec keeps the child's pid that of s_server.
    std::string script = "(cat '" + (folder_ / "answer") + "'; sleep " + std::to_string(hold_seconds) +
                         ") | exec openssl s_server -accept 127.0.0.1:" + std::to_string(port_) + " -naccept 1 -cert '" +
                         certificate_of.certificate() + "' -key '" + certificate_of.key() + "'";
    child_.emplace(std::vector<std::string>{"sh", "-c", script}, log);
    for (int i = 0; i < 500; ++i) {
        if (read_text(log).find("ACCEPT") != std::string::npos) return;
        if (!child_->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("openssl s_server did not start: " + read_text(log));
}

std::string RawAnswer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace host::net::testing
