/*
 * Starts the outside programs that a transfer test exchanges data with, and drives the engine
 * through a whole transfer. Tracker runs opentracker with a whitelist and reads seed counts from
 * its scrape replies. Transmission and the aria2 helpers run other clients as ChildProcess
 * instances bound to their own addresses. TransferEngine sends commands and collects the replies
 * that come before the marker. The Tracker and Transmission constructors return only once their
 * port accepts connections, and their destructors send SIGTERM before the ChildProcess is
 * destroyed.
 */
#include "transfer_rig.hpp"

#include "torrents.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace engine_test {

namespace {

std::string http_get(const char* address, int port, const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &peer.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        // HTTP/1.0 makes the server close the connection after its reply, so the loop below reads
        // until end of file. A failed connect or write returns an empty answer.
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: tracker\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char chunk[4096];
            ssize_t got;
            while ((got = ::read(fd, chunk, sizeof chunk)) > 0) answer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return answer;
}

std::string url_escaped_hex(const std::string& hex) {
    std::string out;
    // Each pair of hex digits becomes one percent escape, so "ab12" gives "%ab%12"; a trailing odd
    // digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += "%" + hex.substr(i, 2);
    return out;
}

bool wait_until_listening(const char* address, int port) {
    // 200 tries 50 ms apart give the server about 10 s to start listening.
    for (int i = 0; i < 200; ++i) {
        if (accepts_connections(address, port)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

bool accepts_connections(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &target.sin_addr);
    // A successful connect shows that something listens on the port; the socket is closed right
    // away.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    ::close(fd);
    return connected;
}

Tracker::Tracker(const fs::path& folder, const std::vector<std::string>& v1_hashes, int port) : port_(port) {
    fs::create_directories(folder);
    {
        std::ofstream whitelist(folder / "whitelist");
        // The v1 info-hashes go into the file named by -w, one per line.
        for (const auto& hash : v1_hashes) whitelist << hash << "\n";
    }
    // Started as root, opentracker shuts itself into the folder (-d) and reads the whitelist from
    // there, so the name is relative and the working folder is the same one without root.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // The same port is given to both -p and -P.
    const std::string port_text = std::to_string(port_);
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{TOLVANE_OPENTRACKER, "-i", tracker_address, "-p", port_text, "-P", port_text, "-w",
                                 "whitelist", "-d", folder.string(), "-u", "nobody"},
        folder.string());
    if (!wait_until_listening(tracker_address, port_)) throw std::runtime_error("opentracker did not start");
}

// Only SIGTERM is sent here. The ChildProcess destructor that runs afterwards closes the input,
// waits up to 5 s, and kills the process if it is still running.
Tracker::~Tracker() { ::kill(process_->pid(), SIGTERM); }

std::string Tracker::announce_url() const {
    return "http://" + std::string(tracker_address) + ":" + std::to_string(port_) + "/announce";
}

int Tracker::seeds(const std::string& v1) const {
    const std::string answer = http_get(tracker_address, port_, "/scrape?info_hash=" + url_escaped_hex(v1));
    // A scrape reply is bencoded, so the count follows the key as i<n>e. For "8:completei3e", stoi
    // starts reading at the 3 and stops at the e, giving 3. A result of -1 means the key was
    // absent, for example when the tracker did not answer.
    const auto at = answer.find("8:completei");
    if (at == std::string::npos) return -1;
    return std::stoi(answer.substr(at + 11));
}

bool Tracker::wait_for_seeds(const std::string& v1, int count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // The tracker is scraped every 200 ms. A failed scrape gives -1, which never reaches a
        // positive count, so the wait simply continues.
        if (seeds(v1) >= count) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

Transmission::Transmission(const fs::path& home, const fs::path& data, int upload_limit_kib) : home_(home) {
    fs::create_directories(home / "config");
    fs::create_directories(home / "watch");
    fs::create_directories(data);
    // The peer port is on the client's own address and the RPC port is on loopback. Both come from
    // free_port just before the daemon binds them.
    peer_port_ = EngineProcess::free_port(transmission_address);
    const int rpc_port = EngineProcess::free_port("127.0.0.1");
    {
        // Only what the command line can't say: the upload limit, and no ratio limit ending the seed.
        std::ofstream settings(home / "config" / "settings.json");
        // A limit of 0 or less still writes the value but leaves speed-limit-up-enabled false.
        settings << "{\"speed-limit-up\": " << upload_limit_kib
                 << ", \"speed-limit-up-enabled\": " << (upload_limit_kib > 0 ? "true" : "false")
                 << ", \"ratio-limit-enabled\": false, \"message-level\": 1}\n";
    }
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        TOLVANE_TRANSMISSION, "--foreground", "--config-dir", (home / "config").string(), "--download-dir",
        data.string(), "--watch-dir", (home / "watch").string(), "--bind-address-ipv4", transmission_address,
        "--peerport", std::to_string(peer_port_), "--port", std::to_string(rpc_port), "--rpc-bind-address",
        "127.0.0.1", "--no-dht", "--no-lpd", "--no-portmap", "--no-utp", "--no-incomplete-dir",
        "--logfile", (home / "log").string()});
    // Readiness is checked by connecting to the peer port, not the RPC port.
    if (!wait_until_listening(transmission_address, peer_port_))
        throw std::runtime_error("transmission-daemon did not start");
}

Transmission::~Transmission() {
    ::kill(process_->pid(), SIGTERM);
    // When wait succeeds it sets exited_, so the ChildProcess destructor does not wait again.
    // After SIGKILL, that destructor reaps the process itself.
    if (!process_->wait(10s)) ::kill(process_->pid(), SIGKILL);
}

void Transmission::add(const fs::path& torrent) {
    // Written under another name and renamed, so that the watcher never reads half a file.
    const fs::path partial = home_ / (torrent.filename().string() + ".part");
    // The .part copy sits in home_, outside the watch folder, and a rename within one filesystem
    // swaps the name in a single step.
    fs::copy_file(torrent, partial, fs::copy_options::overwrite_existing);
    fs::rename(partial, home_ / "watch" / torrent.filename());
}

std::optional<int> aria2_download(const fs::path& torrent, const fs::path& into, std::chrono::seconds timeout) {
    fs::create_directories(into);
    // --seed-time=0 makes aria2c exit once the download is complete, so its exit status is the
    // result. The integrity options make it hash the data it already has.
    ChildProcess aria2({TOLVANE_ARIA2C, "--interface", aria2_address, "--dir", into.string(),
                        "--listen-port", std::to_string(EngineProcess::free_port(aria2_address)),
                        "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
                        "--enable-peer-exchange=false", "--seed-time=0", "--check-integrity=true",
                        "--bt-hash-check-seed=true", "--file-allocation=none", "--summary-interval=0",
                        "--console-log-level=warn", "--quiet=true", torrent.string()});
    auto status = aria2.wait(timeout);
    // On timeout the process is asked to end and given 10 s, and nothing is returned. The
    // ChildProcess destructor kills it if it still runs.
    if (!status) {
        ::kill(aria2.pid(), SIGTERM);
        aria2.wait(10s);
    }
    return status;
}

// The caller owns the running seeder, and dropping the pointer ends it through the ChildProcess
// destructor.
std::unique_ptr<ChildProcess> aria2_seed(const fs::path& torrent, const fs::path& data) {
    // A share ratio of 0 and no seed time: it seeds until it is ended.
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        TOLVANE_ARIA2C, "--interface", aria2_address, "--dir", data.string(), "--listen-port",
        std::to_string(EngineProcess::free_port(aria2_address)), "--enable-dht=false", "--enable-dht6=false",
        "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--seed-ratio=0.0", "--check-integrity=true",
        "--bt-hash-check-seed=true", "--file-allocation=none", "--summary-interval=0", "--console-log-level=warn",
        "--quiet=true", torrent.string()});
}

bool same_content(const fs::path& a, const fs::path& b) {
    if (fs::is_directory(a) != fs::is_directory(b)) return false;
    if (!fs::is_directory(a)) return fs::exists(b) && bytes_of(a) == bytes_of(b);
    std::size_t count_a = 0, count_b = 0;
    // Each entry of a, at any depth, must match its counterpart under b. Counting both sides then
    // catches entries that only b has: if a holds x and b holds x and y, the counts are 1 and 2.
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        ++count_a;
        if (!same_content(entry.path(), b / fs::relative(entry.path(), a))) return false;
    }
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(b)) ++count_b;
    return count_a == count_b;
}

TransferEngine::TransferEngine(const std::vector<std::string>& folders) {
    send({{"command", "init"}, {"name", "tolvane"}, {"version", "0.1.0"}, {"paths", Json::object()}});
    send({{"command", "folders"}, {"folders", folders}});
    // Exactly two lines must come back before the marker's reply: one for init and one for
    // folders.
    const auto replies = replies_until_marker();
    if (replies.size() != 2) throw std::runtime_error("the engine did not answer init and folders");
}

std::vector<Json> TransferEngine::command(const Json& command) {
    send(command);
    std::vector<Json> events;
    // Each line before the marker is parsed as JSON, and a line that is not JSON makes Json::parse
    // throw.
    for (const auto& line : replies_until_marker()) events.push_back(Json::parse(line));
    return events;
}

Json TransferEngine::add(const std::string& folder, const std::string& source) {
    const auto events = command({{"command", "transfer_add"}, {"folder", folder}, {"source", source}});
    if (events.size() != 1) throw std::runtime_error("transfer_add did not get one reply");
    return events[0];
}

std::optional<Json> TransferEngine::poll_until(const std::function<bool(const Json&)>& wanted,
                                               std::chrono::milliseconds timeout, std::vector<Json>* seen) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Every torrent each time, so that a state reported before the wait began still counts.
        for (const auto& event : command({{"command", "transfer_poll"}, {"all", true}})) {
            if (seen) seen->push_back(event);
            // Unlike EngineProcess::poll_until, this returns at the first match, so events after
            // it in the same round are not added to seen.
            if (wanted(event)) return event;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

std::optional<Json> TransferEngine::wait_for_state(const std::string& id, const std::string& state,
                                                   std::chrono::milliseconds timeout) {
    return poll_until(
        [&](const Json& e) { return e["event"] == "transfer" && e["id"] == id && e["state"] == state; }, timeout);
}

}  // namespace engine_test
