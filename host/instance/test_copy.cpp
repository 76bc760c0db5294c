// A copy of the program as far as the single-instance check goes, for the tests that start two at
// once: `test_copy DATA ARGS...`. The one that runs prints "running", then the first arrival that
// another copy hands over, and leaves; the other prints "left".
#include "instance.hpp"
#include "opened.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>

using namespace host;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    instance::Instance state;
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;

    instance::StartContext context;
    context.data = argv[1];
    context.args.assign(argv + 2, argv + argc);
    context.cwd = std::filesystem::current_path().string();
    context.on_handoff = [&](std::vector<std::string> args) {
        instance::arrive(state, "open", instance::opened(args));
        std::lock_guard lock(mutex);
        done = true;
        arrived.notify_one();
        return true;
    };
    if (instance::start(state, context)) {
        std::cout << "left" << std::endl;
        return 0;
    }
    state.serve();
    std::cout << "running" << std::endl;
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return 3;
    std::cout << nlohmann::ordered_json(state.take()).dump() << std::endl;
    return 0;
}
