/*
 * Passes a command line from a starting copy to the running one over a Unix stream socket. The
 * running copy binds a socket under a temporary name, renames it into place, and serves it on its
 * own thread. Each connection is read until the client shuts its writing side, decoded as
 * NUL-ended arguments, given to the callback, and answered with one byte saying whether they were
 * taken. hand_over is the client side: it retries the connect while the socket is missing or
 * refusing, sends the encoded arguments, and waits a bounded time for that byte. The destructor
 * wakes the thread through an eventfd, joins it, and removes the socket path only if it is still
 * the socket this server bound.
 */
#include "handoff.hpp"

#include <log/log.hpp>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace host::instance {

namespace {

// The one-byte answers; hand_over reads any other byte, or none, as a failure.
constexpr char taken = 'k';
constexpr char declined = 'n';

plinth::Result<sockaddr_un> address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its closing NUL, so a path of sizeof sun_path bytes or more
    // is refused with ENAMETOOLONG rather than cut short.
    if (path.size() >= sizeof address.sun_path) return plinth::os_error(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Splits milliseconds into seconds and microseconds, so 1500 ms gives 1 s and 500000 µs; a failing
// setsockopt is ignored.
void set_timeout(int fd, int option, std::chrono::milliseconds time) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(time.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((time.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

void drop(const std::string& why) { log::host("arrivals: dropped a handoff message, because " + why); }

}  // namespace

// Each argument is followed by a NUL, so {"a","b"} becomes "a\0b\0" and an empty list an empty
// message; an argument holding a NUL comes back from decode as two.
std::string encode(const std::vector<std::string>& args) {
    std::string message;
    for (const std::string& arg : args) {
        message += arg;
        message += '\0';
    }
    return message;
}

// Because the last byte must be NUL, every find in the loop succeeds; "a\0\0" decodes to {"a",""}
// and an empty message to no arguments.
plinth::Result<std::vector<std::string>> decode(const std::string& message) {
    if (message.size() > message_limit)
        return plinth::fail("it is longer than " + std::to_string(message_limit) + " bytes");
    if (!message.empty() && message.back() != '\0') return plinth::fail("its last argument is cut off");
    std::vector<std::string> args;
    for (std::size_t start = 0; start < message.size();) {
        std::size_t end = message.find('\0', start);
        args.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

plinth::Result<std::unique_ptr<HandoffServer>> HandoffServer::listen(const std::string& path, OnMessage on_message) {
    // Binding under a pid-suffixed name and then renaming means the public path never names a
    // half-set-up socket; the rename also replaces whatever was already at path.
    std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    auto address = address_of(temporary);
    if (!address) return std::move(address).take_error();
    // The wake-up descriptor comes first: once the socket is renamed into place nothing may fail,
    // or a socket nobody serves would be left where later copies look for the running one.
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) return plinth::last_os_error();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        plinth::Error error = plinth::last_os_error();
        ::close(wake);
        return error;
    }
    auto give_up = [&] {
        plinth::Error error = plinth::last_os_error();
        ::close(fd);
        ::close(wake);
        ::unlink(temporary.c_str());
        return error;
    };
    ::unlink(temporary.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0) return give_up();
    if (::chmod(temporary.c_str(), 0600) != 0) return give_up();
    if (::listen(fd, 16) != 0) return give_up();
    // Known before the rename, so that what is later taken away is only ever this socket.
    struct stat bound {};
    if (::stat(temporary.c_str(), &bound) != 0) return give_up();
    if (::rename(temporary.c_str(), path.c_str()) != 0) return give_up();
    return std::unique_ptr<HandoffServer>(
        new HandoffServer(path, Identity{bound.st_dev, bound.st_ino}, fd, wake, std::move(on_message)));
}

HandoffServer::HandoffServer(std::string path, Identity identity, int listener, int wake, OnMessage on_message)
    : path_(std::move(path)), identity_(identity), listener_(listener), wake_(wake), on_message_(std::move(on_message)) {}

void HandoffServer::serve() {
    // Starts the serving thread at most once; a second call does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { serve_until_woken(); });
}

// The eventfd write makes the poll in serve_until_woken return, so the join need not wait for a
// client; the listener is closed only once the thread is gone.
HandoffServer::~HandoffServer() {
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wake_);
    withdraw();
}

// Unlinks only when device and inode still match the socket bound in listen, so a socket another
// copy has since renamed into place stays; lstat keeps a symlink there from being followed.
void HandoffServer::withdraw() {
    struct stat now {};
    if (::lstat(path_.c_str(), &now) != 0) return;
    if (now.st_dev == identity_.device && now.st_ino == identity_.inode) ::unlink(path_.c_str());
}

void HandoffServer::serve_until_woken() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log::host("arrivals: the handoff socket stopped listening: " + plinth::last_os_error().text);
            return;
        }
        // A wake-up wins over pending connections, which are then left unserved.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void HandoffServer::answer(int connection) {
    // One slow or silent client holds the listener for at most this long.
    auto deadline = std::chrono::steady_clock::now() + message_time;
    std::string message;
    char buffer[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return drop("it did not arrive within " + std::to_string(message_time.count()) + " ms");
        pollfd fd{connection, POLLIN, 0};
        int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        // Any poll result without data goes round again, and the deadline check above ends the
        // wait.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return drop("reading it failed: " + plinth::last_os_error().text);
        // Zero bytes means the client shut its writing side, which marks the end of the message.
        if (n == 0) break;
        message.append(buffer, static_cast<std::size_t>(n));
        if (message.size() > message_limit) return drop("it is longer than " + std::to_string(message_limit) + " bytes");
    }
    auto args = decode(message);
    if (!args) return drop(args.error());
    // MSG_NOSIGNAL keeps a client that has already left from raising SIGPIPE here; the reply is
    // not checked.
    char said = on_message_(std::move(*args)) ? taken : declined;
    (void)::send(connection, &said, 1, MSG_NOSIGNAL);
}

plinth::Result<Handed> hand_over(const std::string& path, const std::vector<std::string>& args, ClientTimes times) {
    std::string message = encode(args);
    if (message.size() > message_limit)
        return plinth::fail("the arguments are longer than " + std::to_string(message_limit) + " bytes");
    auto address = address_of(path);
    if (!address) return std::move(address).take_error();

    // times.connect bounds only the connect retries; the answer has its own wait below.
    auto until = std::chrono::steady_clock::now() + times.connect;
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return plinth::last_os_error();
        if (::connect(fd, reinterpret_cast<sockaddr*>(&*address), sizeof *address) == 0) break;
        int failed = errno;
        ::close(fd);
        // A missing or refusing socket may mean the running copy is not listening yet, so these
        // retry every 50 ms until the deadline; other errors end at once.
        bool not_listening_yet = failed == ENOENT || failed == ECONNREFUSED;
        plinth::Error error = plinth::os_error(failed);
        if (!not_listening_yet || std::chrono::steady_clock::now() >= until) return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto fail = [&](plinth::Error error) {
        ::close(fd);
        return error;
    };
    std::string_view rest = message;
    while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(plinth::last_os_error());
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    set_timeout(fd, SO_RCVTIMEO, times.answer);
    char answer = 0;
    ssize_t n;
    do {
        n = ::recv(fd, &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(plinth::last_os_error());
    if (n == 0 || (answer != taken && answer != declined))
        return fail(plinth::fail("the running copy did not take the arguments"));
    ::close(fd);
    return answer == taken ? Handed::taken : Handed::declined;
}

}  // namespace host::instance
