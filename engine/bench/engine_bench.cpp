// How fast the real engine answers over its pipes: start to ready, round trips of folders, and
// alerts per second for a poll that drains thousands of queued alerts. Each figure is printed
// beside its peer: the same exchange with /bin/cat, the floor that process start and two pipes set.
// Opens a session: run it where only loopback is up (unshare --net).
#include "test_support/engine_process.hpp"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <thread>

namespace {

using engine_test::ChildProcess;
using engine_test::EngineProcess;
using engine_test::Json;
using namespace std::chrono_literals;

const std::string init_line =
    R"({"command":"init","name":"tolvane","paths":{"data":"/d","state":"/s"},"version":"0.1.0"})" "\n";
const std::string folders_line = R"({"command":"folders","folders":["/home/user/Downloads"]})" "\n";

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

void StartToReady(benchmark::State& state) {
    for (auto _ : state) {
        EngineProcess engine;
        engine.write(init_line);
        require(engine.read_line(10s).has_value(), "no ready");
        state.PauseTiming();
        engine.close_input();
        require(engine.wait(10s) == 0, "engine did not end");
        state.ResumeTiming();
    }
}
BENCHMARK(StartToReady)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void StartToEchoPeerCat(benchmark::State& state) {
    for (auto _ : state) {
        ChildProcess cat({"/bin/cat"});
        cat.write(init_line);
        require(cat.read_line(10s).has_value(), "no echo");
        state.PauseTiming();
        cat.close_input();
        cat.wait(10s);
        state.ResumeTiming();
    }
}
BENCHMARK(StartToEchoPeerCat)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void FoldersRoundTrips(benchmark::State& state) {
    EngineProcess engine;
    for (auto _ : state) {
        engine.write(folders_line);
        require(engine.read_line(10s).has_value(), "no folders");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FoldersRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

void LineRoundTripsPeerCat(benchmark::State& state) {
    ChildProcess cat({"/bin/cat"});
    for (auto _ : state) {
        cat.write(folders_line);
        require(cat.read_line(10s).has_value(), "no echo");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineRoundTripsPeerCat)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each stats queues one session_stats alert (several hundred counters) and one dht_stats alert
// per DHT node; the poll then writes them all.
void PollDrain(benchmark::State& state) {
    const int stats_commands = static_cast<int>(state.range(0));
    EngineProcess engine;
    engine.send({{"command", "session"}, {"port", EngineProcess::free_port()}});
    require(engine.replies_until_marker().size() == 1, "no session");
    std::int64_t events = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.write("{\"command\":\"poll\"}\n");
        engine.replies_until_marker();  // start from an empty queue
        std::string burst;
        for (int i = 0; i < stats_commands; ++i) burst += "{\"command\":\"stats\"}\n";
        engine.write(burst);
        engine.replies_until_marker();
        std::this_thread::sleep_for(300ms);  // libtorrent posts the statistics from its own thread
        state.ResumeTiming();
        engine.write("{\"command\":\"poll\"}\n{\"command\":\"bench-end\"}\n");
        for (;;) {
            auto line = engine.read_line(30s);
            require(line.has_value(), "poll did not finish");
            if (line->find("bench-end") != std::string::npos) break;
            ++events;
            bytes += static_cast<std::int64_t>(line->size()) + 1;
        }
    }
    state.SetItemsProcessed(events);
    state.SetBytesProcessed(bytes);
    state.counters["events_per_poll"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PollDrain)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
