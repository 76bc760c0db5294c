// A copy of the program as far as replacing goes, built with a short lock wait, for the tests that
// lay out real program folders. It finds its data folder in data.txt beside itself (a program folder
// carries it along when it moves). Started with --update it is the newly placed copy: it waits for
// the lock like the program does, and writes what it was started with and whether it took the lock
// to started.txt beside itself. Otherwise it is a replace run, and leaves with status 0 after one,
// or 1 for a normal start.
#include "install.hpp"

#include <instance/instance.hpp>
#include <log/log.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace host;

int main(int argc, char** argv) {
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    std::ifstream data_file(executable.parent_path() / "data.txt");
    std::string data;
    std::getline(data_file, data);
    std::vector<std::string> args(argv + 1, argv + argc);

    if (args == std::vector<std::string>{"--update"}) {
        (void)log::start((executable.parent_path() / "logs").string());
        instance::Instance state;
        instance::StartContext context;
        context.args = args;
        context.data = data;
        bool left = instance::start(state, context);
        std::ofstream(executable.parent_path() / "started.txt") << args[0] << (left ? " left" : " took the lock") << "\n";
        return 0;
    }
    return install::start({args, executable.string(), data}) ? 0 : 1;
}
