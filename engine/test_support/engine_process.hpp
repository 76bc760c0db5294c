// The real tolvane-engine binary, driven over its pipes.
#pragma once

#include "child_process.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace engine_test {

using Json = nlohmann::ordered_json;

std::string engine_path();

class EngineProcess : public ChildProcess {
public:
    EngineProcess() : ChildProcess({engine_path()}) {}

    void send(const Json& command) { write(command.dump() + "\n"); }

    // Everything the engine writes in answer to the bytes already sent: a command that always
    // answers with a known line follows them, and the lines before that answer are returned.
    std::vector<std::string> replies_until_marker();

    // Sends poll repeatedly until an alert matching the test shows up; every alert seen is kept.
    std::optional<Json> poll_until(const std::function<bool(const Json&)>& wanted,
                                   std::chrono::milliseconds timeout, std::vector<Json>* seen);

    // A port on 127.0.0.1 that nobody listens on at the moment.
    static int free_port(const char* address = "127.0.0.1");

private:
    int markers_ = 0;
};

}  // namespace engine_test
