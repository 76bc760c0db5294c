/*
 * Runs the processes and the small file and socket chores the network tests rest on. TempFolder
 * makes a private folder under /tmp and deletes it with its contents on destruction. Child forks
 * and execs a program with stdout and stderr sent to a log file, then stops and reaps it by pid.
 * free_port and udp_port_taken both go through bound_socket, which picks the address family by
 * whether the text holds a colon. run, read_text and write_text give the fixtures shell commands
 * and whole-file input and output.
 */
#include "child.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::net::testing {

TempFolder::TempFolder() {
    // mkdtemp replaces the six X's in this buffer in place, so it must be a writable array rather
    // than a pointer to a literal.
    char pattern[] = "/tmp/tolvane-net-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Child::Child(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    // The pointers are taken before fork and point into `argv`, which stays alive in the child
    // until execvp replaces it.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the log cannot be opened, the child keeps the parent's output.
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // Standard input reads /dev/null so the child never reads the test's own input; if exec
        // fails, _exit(127) ends the child without running the parent's exit handlers, and
        // running() then sees it gone.
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Child::~Child() { stop(); }

bool Child::running() {
    if (pid_ < 0) return false;
    int status;
    // With WNOHANG, waitpid returns the pid only once the child has ended, and reaps it; resetting
    // pid_ makes stop and later calls do nothing.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void Child::stop() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGTERM);
    // 300 polls 10 ms apart give the program about three seconds to end on SIGTERM before it gets
    // SIGKILL.
    for (int i = 0; i < 300; ++i) {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

namespace {

// A socket of the address's family bound to `address` and `port`; -1 when the bind fails.
int bound_socket(const std::string& address, std::uint16_t port, bool udp) {
    bool v6 = address.find(':') != std::string::npos;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_storage bound{};
    socklen_t size;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&bound);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&bound);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        size = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::uint16_t free_port(const std::string& address, bool udp) {
    // Port 0 lets the system choose; the socket is closed before returning, so another process may
    // take the port before the caller binds it.
    int fd = bound_socket(address, 0, udp);
    if (fd < 0) throw std::runtime_error("bind for a free port failed");
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    std::uint16_t port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                          : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    ::close(fd);
    return port;
}

bool udp_port_taken(const std::string& address, std::uint16_t port) {
    // A failed bind, whatever its cause, counts as taken.
    int fd = bound_socket(address, port, true);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    // A command ended by a signal answers -1, which callers treat like any other nonzero failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is flushed and closed at the end of the statement.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace host::net::testing
