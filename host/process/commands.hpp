// The page's commands for other programs: run one and wait for its code, run one and collect its
// output, start one and leave it running, open a target with the desktop's default application,
// and tell the host's own process id. The page decides what to run; the host runs exactly that.
#pragma once

#include <plinth/result.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace host::process {

// The result of process_output: {"code", "out", "err"} in that order.
struct Output {
    std::int32_t code = 0;  // -1 when a signal ended the program
    std::string out;
    std::string err;
};

template <class Json>
void to_json(Json& json, const Output& output) {
    json = Json::object();
    json["code"] = output.code;
    json["out"] = output.out;
    json["err"] = output.err;
}

plinth::Result<std::int32_t> process_run(const std::string& program, const std::vector<std::string>& args);
plinth::Result<Output> process_output(const std::string& program, const std::vector<std::string>& args);
plinth::Result<void> process_start(const std::string& program, const std::vector<std::string>& args);
plinth::Result<void> process_open(const std::string& target);
std::uint32_t process_id();

// The program that opens a target with its default application.
inline constexpr const char* opener = "xdg-open";

}  // namespace host::process
