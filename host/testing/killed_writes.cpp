#include "killed_writes.hpp"

#include "testing.hpp"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::testing_support {

namespace fs = std::filesystem;

namespace {

// Lines that say where they are, so a torn file shows which text it came from.
std::string numbered(char mark, int lines) {
    std::string text;
    for (int n = 0; n < lines; ++n) text += std::string(1, mark) + " line " + std::to_string(n) + " of " + std::to_string(lines) + "\n";
    return text;
}

// Starts the writer with its standard output on a pipe, and waits for the line it writes once it has
// read its texts, so the random moment counts from its first write, not from the system's start-up.
pid_t start(const std::string& program, const std::vector<std::string>& args) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ready[1], STDOUT_FILENO);
        ::close(ready[0]);
        ::close(ready[1]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    return pid;
}

}  // namespace

std::string old_text() { return numbered('o', 20000); }
std::string new_text() { return numbered('n', 26000); }

WriterTexts writer_ready(const char* old_path, const char* new_path) {
    WriterTexts texts{read_file(old_path), read_file(new_path)};
    // The killer only waits for this line; if it cannot be written, the run times out there.
    [[maybe_unused]] ssize_t told = ::write(STDOUT_FILENO, "\n", 1);
    return texts;
}

KilledWrites kill_while_writing(const std::string& writer, const fs::path& folder, int runs, std::uint32_t seed,
                                int window_us) {
    const std::string before = old_text(), after = new_text();
    fs::path old_file = folder / "old.txt", new_file = folder / "new.txt", work = folder / "work";
    std::ofstream(old_file, std::ios::binary) << before;
    std::ofstream(new_file, std::ios::binary) << after;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, window_us);

    KilledWrites result;
    for (int run = 0; run < runs; ++run) {
        fs::remove_all(work);
        fs::create_directory(work);
        fs::path target = work / "tolvane.toml";
        std::ofstream(target, std::ios::binary) << before;
        pid_t pid = start(writer, {target.string(), old_file.string(), new_file.string()});
        if (pid < 0) throw std::runtime_error("could not start " + writer);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++result.runs;

        std::string held = read_file(target);
        if (held == before)
            ++result.held_old;
        else if (held == after)
            ++result.held_new;
        else
            result.torn.push_back("run " + std::to_string(run) + ": " + std::to_string(held.size()) + " bytes, starting \"" +
                                  held.substr(0, 24) + "\"");
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path() != target) ++result.leftovers;
    }
    fs::remove_all(work);
    return result;
}

}  // namespace host::testing_support
