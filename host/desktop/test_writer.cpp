// Writes one exit file the way the program does as it ends, over and over, the new text and then the
// old, until it is killed: `desktop_test_writer TARGET OLD NEW`, for the test that kills it at random
// moments.
#include "exit_files.hpp"

#include <testing/killed_writes.hpp>

#include <iostream>

using namespace host;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    auto texts = testing_support::writer_ready(argv[2], argv[3]);
    const std::string* both[2] = {&texts.new_text, &texts.old_text};
    desktop::ExitFiles files;
    for (unsigned n = 0;; ++n) {
        files.hold(argv[1], *both[n % 2]);
        files.write_all(std::cerr);
    }
}
