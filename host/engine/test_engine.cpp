// A stand-in engine for the supervisor's tests. It is started, like the real one, with no
// arguments; ENGINE_TEST_MODE says how to misbehave.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Answers every input line with "got: <line>" and leaves at the quit line or end of input.
int echo() {
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << "got: " << line << std::endl;
        if (line == R"({"command":"quit"})") return 0;
    }
    return 0;
}

}  // namespace

int main() {
    const char* set = std::getenv("ENGINE_TEST_MODE");
    std::string mode = set ? set : "echo";
    if (mode == "echo") return echo();
    if (mode == "exit1") {
        std::cerr << "giving up" << std::endl;
        return 1;
    }
    if (mode == "ignore-quit") {
        for (std::string line; std::getline(std::cin, line);) {
        }
        for (;;) ::pause();
    }
    if (mode == "close-output") {
        // Closes its output, then runs on and ignores its input, quit line and end alike.
        ::close(STDOUT_FILENO);
        std::cerr << "output closed" << std::endl;
        for (;;) ::pause();
    }
    if (mode == "stderr150") {
        for (int i = 1; i <= 150; ++i) std::cerr << "complaint " << i << "\n";
        std::cerr.flush();
        return echo();
    }
    if (mode == "line-ends") {
        std::fputs("windows\r\n\nseveral\r\r\nbad \xff byte\r\nno end", stdout);
        return 0;
    }
    if (mode == "flood") {
        for (int i = 0; i < 5000; ++i) std::printf("line %d\n", i);
        return 0;
    }
    return 100;
}
