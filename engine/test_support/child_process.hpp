// A program started by a test with pipes to its standard input and output, ended by its own pid
// when the test is done with it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine_test {

using namespace std::chrono_literals;

class ChildProcess {
public:
    // Starts argv[0] with the given arguments, in the given working folder when one is named;
    // standard error goes to the test's own.
    explicit ChildProcess(std::vector<std::string> argv, const std::string& folder = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void write(std::string_view bytes);
    void close_input();
    // Closes the test's end of the output pipe, as a reader that went away would.
    void close_output();

    // The next output line without its line feed, or nothing when none came in time or the output
    // ended.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = 10s);
    bool output_ended(std::chrono::milliseconds timeout);

    // The exit status, or nothing when the process is still running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool exited_ = false;
    std::string pending_;
};

}  // namespace engine_test
