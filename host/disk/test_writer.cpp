// Replaces one file with disk_write's own code over and over, the new text and then the old, until it
// is killed: `disk_test_writer TARGET OLD NEW`, for the test that kills it at random moments.
#include "disk.hpp"

#include <testing/killed_writes.hpp>

#include <iostream>

using namespace host;

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    auto texts = testing_support::writer_ready(argv[2], argv[3]);
    const std::vector<std::uint8_t> both[2] = {
        {texts.new_text.begin(), texts.new_text.end()},
        {texts.old_text.begin(), texts.old_text.end()},
    };
    for (unsigned n = 0;; ++n) {
        auto written = disk::write(argv[1], both[n % 2]);
        if (!written) {
            std::cerr << written.error() << std::endl;
            return 1;
        }
    }
}
