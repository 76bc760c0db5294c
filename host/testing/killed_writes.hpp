// Kills a program that keeps replacing one file, at random moments, and looks at what the file holds
// after each kill: for the host's ways of writing a file whole (disk_write, the exit files), the
// file must always hold one of the two texts, never a mix, a cut or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host::testing_support {

struct KilledWrites {
    int runs = 0;
    int held_old = 0;
    int held_new = 0;
    // What the file held after a kill, when it was neither text (its size and first bytes).
    std::vector<std::string> torn;
    // Temporary files a kill left beside the target.
    int leftovers = 0;
};

// Two texts of different sizes, big enough that writing one takes a while.
std::string old_text();
std::string new_text();

// Runs `writer TARGET OLD NEW` `runs` times, the target holding the old text each time it starts;
// the writer writes the new text, then the old, and so on until it is killed at a random moment
// within `window_us` microseconds of its first write. `seed` makes the moments repeatable.
KilledWrites kill_while_writing(const std::string& writer, const std::filesystem::path& folder, int runs,
                                std::uint32_t seed, int window_us = 40000);

// The writer's side: the texts named on its command line, after which it says it is ready.
struct WriterTexts {
    std::string old_text;
    std::string new_text;
};
WriterTexts writer_ready(const char* old_path, const char* new_path);

}  // namespace host::testing_support
