// The other side of the transfer tests, all of it written elsewhere: opentracker as the tracker,
// transmission-daemon and aria2c as peers, each on a loopback address of its own (libtorrent counts
// all peers of one address as one peer). The engine itself is 127.0.0.1.
#pragma once

#include "child_process.hpp"
#include "engine_process.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine_test {

namespace fs = std::filesystem;

inline constexpr const char* tracker_address = "127.0.0.3";
inline constexpr const char* transmission_address = "127.0.0.2";
inline constexpr const char* aria2_address = "127.0.0.4";

bool accepts_connections(const char* address, int port);

// opentracker, serving only the v1 info-hashes it is given.
class Tracker {
public:
    // `port` on the tracker's address, picked before the torrents that announce there were made.
    Tracker(const fs::path& folder, const std::vector<std::string>& v1_hashes, int port);
    ~Tracker();
    std::string announce_url() const;
    // The number of seeds the tracker knows for the torrent, from its scrape; -1 when it did not answer.
    int seeds(const std::string& v1) const;
    bool wait_for_seeds(const std::string& v1, int count, std::chrono::milliseconds timeout) const;

private:
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// transmission-daemon with a folder of its own; torrents are given through its watch folder, and
// it finds their data in `data` (seeding what is there, downloading what is not).
class Transmission {
public:
    Transmission(const fs::path& home, const fs::path& data, int upload_limit_kib = 0);
    ~Transmission();
    void add(const fs::path& torrent);
    int peer_port() const { return peer_port_; }

private:
    fs::path home_;
    int peer_port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// aria2c downloading one torrent into a folder, checking every piece, leaving when done.
// Answers its exit status, or nothing when it was not done in time.
std::optional<int> aria2_download(const fs::path& torrent, const fs::path& into, std::chrono::seconds timeout);

// aria2c seeding one torrent from the folder that holds its data, until the test lets it go.
std::unique_ptr<ChildProcess> aria2_seed(const fs::path& torrent, const fs::path& data);

// Whether two files or folders hold the same names and bytes.
bool same_content(const fs::path& a, const fs::path& b);

// The engine, told its name and version and then the folders.
class TransferEngine : public EngineProcess {
public:
    explicit TransferEngine(const std::vector<std::string>& folders);
    std::vector<Json> command(const Json& command);  // the events that answer it
    Json add(const std::string& folder, const std::string& source);  // the reply event
    // Polls transfers until an event satisfies the test; every event seen is kept.
    std::optional<Json> poll_until(const std::function<bool(const Json&)>& wanted,
                                   std::chrono::milliseconds timeout, std::vector<Json>* seen = nullptr);
    std::optional<Json> wait_for_state(const std::string& id, const std::string& state,
                                       std::chrono::milliseconds timeout);
};

}  // namespace engine_test
