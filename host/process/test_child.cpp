// A small program the process tests run, doing what its first argument says.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "exit") return std::atoi(argv[2]);
    if (what == "kill-self") {
        std::raise(SIGKILL);
        return 0;
    }
    if (what == "args") {  // each argument on a line of its own
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (what == "env") {  // each named variable's value, or "unset"
        for (int i = 2; i < argc; ++i) {
            const char* value = std::getenv(argv[i]);
            std::printf("%s\n", value ? value : "unset");
        }
        return 0;
    }
    if (what == "streams") {
        std::fputs("to out \xff\xfe end", stdout);
        std::fputs("to err \xe2\x82 end", stderr);
        return 5;
    }
    if (what == "flood") {  // more than a pipe holds, on both streams
        std::string block(1 << 20, 'x');
        for (int i = 0; i < 2; ++i) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            std::fwrite(block.data(), 1, block.size(), stderr);
        }
        return 0;
    }
    if (what == "stdin-is-empty") {
        char c;
        return ::read(0, &c, 1) == 0 ? 0 : 1;
    }
    if (what == "wait-then-mark") {  // waits for a go file, then leaves a mark
        struct stat st;
        while (::stat(argv[2], &st) != 0) ::usleep(10000);
        std::FILE* mark = std::fopen(argv[3], "w");
        if (mark) std::fclose(mark);
        return 0;
    }
    return 100;
}
