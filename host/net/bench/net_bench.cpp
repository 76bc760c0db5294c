// Figures for the network commands, printed beside their peers; never run as a test.
//   net_bench            save a 50 MiB file from a local nginx beside curl, then time STUN
//   net_bench --save URL CA PATH   one save, run as a child so its peak memory is its own
#include "get.hpp"
#include "stun.hpp"

#include "testing/nginx.hpp"
#include "testing/stun_servers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace host;

namespace {

using Clock = std::chrono::steady_clock;

// What measure learns about one child run; status stays -1 unless the child exited normally.
struct Run {
    double seconds = 0;
    long peak_kib = 0;  // the child's peak resident set
    int status = -1;
};

// Runs a program to its end and measures its wall time and peak memory.
Run measure(const std::vector<std::string>& argv) {
    // execvp takes a null-terminated array of char pointers; they stay valid because argv outlives
    // the call.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    auto started = Clock::now();
    pid_t child = ::fork();
    // A failed exec ends the child with 127 through _exit, so the parent's atexit handlers and
    // stdio buffers are not run a second time.
    if (child == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    run.peak_kib = usage.ru_maxrss;
    // A child killed by a signal reports -1, which the callers treat as a failed run.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an odd count this is the middle value, e.g. index 4 of 9; for an even count it is the
    // upper of the two middle ones.
    return values[values.size() / 2];
}

void write_file(const std::string& path, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(1 << 20);
    // Fills one 1 MiB block with bytes that vary along it, then writes that block repeatedly.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 11);
    // The last write is cut to what remains, so a 1024-byte file takes a single partial write.
    for (std::size_t written = 0; written < size; written += block.size()) {
        (void)!::write(fd, block.data(), std::min(block.size(), size - written));
    }
    ::close(fd);
}

int save_once(const std::string& url, const std::string& ca, const std::string& path) {
    // The limit of 64 MiB leaves room above the 50 MiB file. Only success matters; the returned
    // hash is not used.
    auto hash = net::get({url, 64ull << 20, 60, path}, {ca});
    if (!hash.ok()) {
        std::fprintf(stderr, "net_get failed: %s\n", hash.error().c_str());
        return 1;
    }
    return 0;
}

void bench_get(const std::string& self) {
    constexpr std::size_t size = 50ull << 20;
    constexpr int rounds = 9;
    net::testing::Nginx server;
    net::testing::TempFolder out;
    // Both files are written into the server's folder before any round is timed.
    write_file(server.www("big.bin"), size);
    write_file(server.www("small.bin"), 1024);

    std::vector<double> ours, curls, curls_synced;
    long ours_peak = 0, curl_peak = 0;
    for (int i = 0; i < rounds; ++i) {
        // The benchmark starts itself with --save, so each save is a whole process whose peak
        // memory wait4 reports alone.
        Run mine = measure({self, "--save", server.url("big.bin"), server.ca(), out / "ours.bin"});
        Run theirs = measure({"curl", "-sS", "--compressed", "--cacert", server.ca(), "-o", out / "curl.bin",
                              server.url("big.bin")});
        if (mine.status != 0 || theirs.status != 0) {
            std::printf("a fetch failed (net_get %d, curl %d)\n", mine.status, theirs.status);
            return;
        }
        // net_get makes its file durable before answering; curl alone does not, so it is also timed
        // with an fsync of its file afterwards.
        Run synced = measure({"sync", out / "curl.bin"});
        ours.push_back(mine.seconds);
        curls.push_back(theirs.seconds);
        // The sync run's time is added to curl's, giving the durable figure to set beside
        // net_get's.
        curls_synced.push_back(theirs.seconds + synced.seconds);
        ours_peak = std::max(ours_peak, mine.peak_kib);
        curl_peak = std::max(curl_peak, theirs.peak_kib);
    }
    // A 1 KiB save shows the peak memory of a process that hardly downloads, against which the 50
    // MiB peak can be read.
    Run small = measure({self, "--save", server.url("small.bin"), server.ca(), out / "small.bin"});
    // The file's size in MiB, 50, divided by each median time to give MiB/s.
    double mib = static_cast<double>(size) / (1 << 20);
    std::printf("net_get save, 50 MiB from local nginx, median of %d, whole process each:\n", rounds);
    std::printf("  net_get  %7.1f MiB/s  (%.3f s)   peak RSS %ld KiB (a 1 KiB save: %ld KiB)\n", mib / median(ours),
                median(ours), ours_peak, small.peak_kib);
    std::printf("  curl     %7.1f MiB/s  (%.3f s)   peak RSS %ld KiB\n", mib / median(curls), median(curls), curl_peak);
    std::printf("  curl + fsync of its file  %7.1f MiB/s  (%.3f s)\n", mib / median(curls_synced), median(curls_synced));
    // Each ratio divides curl's time by net_get's, so a value above 1 means net_get finished
    // sooner.
    std::printf("  throughput ratio net_get / curl: %.2f;  net_get / (curl + fsync): %.2f\n", median(curls) / median(ours),
                median(curls_synced) / median(ours));
}

void bench_stun() {
    constexpr int rounds = 20;
    net::testing::Coturn first("127.0.0.1");
    net::testing::Coturn second("127.0.0.2");
    std::vector<double> took;
    for (int i = 0; i < rounds; ++i) {
        auto started = Clock::now();
        // Each call is timed from its start to its return, in milliseconds.
        auto bindings = net::stun({first.endpoint(), second.endpoint()}, 4, 0, 4);
        took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        // A round fails when the call itself fails or either server reports an error; the
        // remaining rounds are then skipped.
        if (!bindings.ok() || !bindings->servers[0].error.empty() || !bindings->servers[1].error.empty()) {
            std::printf("net_stun failed\n");
            return;
        }
    }
    std::printf("net_stun, two coturn servers on loopback, time limit 4 s, %d calls:\n", rounds);
    std::printf("  median %.2f ms, slowest %.2f ms until both were settled\n", median(took),
                *std::max_element(took.begin(), took.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly "--save URL CA PATH" makes this process a single save; any other command line runs
    // both benchmarks.
    if (argc == 5 && std::string(argv[1]) == "--save") return save_once(argv[2], argv[3], argv[4]);
    // The absolute path of this executable, so measure can start it again whatever the current
    // folder.
    std::string self = std::filesystem::canonical("/proc/self/exe");
    bench_get(self);
    bench_stun();
    return 0;
}
