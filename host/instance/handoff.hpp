// How a second copy hands its arguments to the running copy: the copy that holds the lock listens
// on a Unix socket beside the lock file, reachable only by the same user (mode 0600). One
// connection carries one message: each argument followed by a NUL byte, at most `message_limit`
// bytes in all. The listener answers a well-formed message with one byte: taken, when the running
// copy has queued it and will act on it, or declined, when it will not (it is quitting). Anything
// malformed (too long, cut off, too slow) is dropped and logged, gets no answer, and changes nothing.
#pragma once

#include <plinth/result.hpp>

#include <chrono>
#include <functional>
#include <sys/types.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace host::instance {

// A command line carries up to 2 MiB of arguments (ARG_MAX); relative paths grow as they are made
// absolute, so twice that.
inline constexpr std::size_t message_limit = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds message_time{2000};

std::string encode(const std::vector<std::string>& args);
// The arguments, or why the message is malformed.
plinth::Result<std::vector<std::string>> decode(const std::string& message);

class HandoffServer {
public:
    // Called on the listener's own thread with each well-formed message's arguments; answers whether
    // they were taken by a copy that will act on them.
    using OnMessage = std::function<bool(std::vector<std::string>)>;

    // Binds the socket under a temporary name, sets its mode to 0600 and only then renames it into
    // place, so the path never exists with looser permissions; a socket left by an earlier run is
    // replaced. Copies that knock now wait in the socket's backlog until `serve` starts answering.
    static plinth::Result<std::unique_ptr<HandoffServer>> listen(const std::string& path, OnMessage on_message);

    // Starts answering on the listener's own thread.
    void serve();

    // Takes the socket off its path, when the path still leads to this listener's socket: a later
    // copy's socket put there since is left alone. Listening goes on for whoever is connected.
    void withdraw();

    ~HandoffServer();
    HandoffServer(const HandoffServer&) = delete;
    HandoffServer& operator=(const HandoffServer&) = delete;

    const std::string& path() const { return path_; }

private:
    struct Identity {
        dev_t device;
        ino_t inode;
    };

    HandoffServer(std::string path, Identity identity, int listener, int wake, OnMessage on_message);
    void serve_until_woken();
    void answer(int connection);

    std::string path_;
    Identity identity_;  // of the socket file as it was put in place
    int listener_;
    int wake_;  // an eventfd that tells the thread to end
    OnMessage on_message_;
    std::thread thread_;
};

struct ClientTimes {
    // How long to keep trying to connect: the running copy may have taken the lock a moment ago
    // and not be listening yet.
    std::chrono::milliseconds connect{5000};
    // The running copy reads the message (at most message_time) and waits for its main loop.
    std::chrono::milliseconds answer{10000};
};

enum class Handed { taken, declined };

// Sends the arguments and waits for the listener's answer. A listener that took nothing and said
// so is `declined`; one that hung up without an answer is an error.
plinth::Result<Handed> hand_over(const std::string& path, const std::vector<std::string>& args,
                                 ClientTimes times = {});

}  // namespace host::instance
