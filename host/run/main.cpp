#include "run.hpp"

#include <log/panic.hpp>

int main(int argc, char** argv) {
    // Before anything else, so that any fatal error of the host leaves its line in the log.
    tolvane::log::log_panics();
    return run::run(argc, argv);
}
