// Files written as the program exits. The page hands down the full text of a file it changes
// often (the settings, while the window moves) and the host writes the newest text once, at exit.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

namespace host::desktop {

// The shared state `ExitFiles`: path to the full text to write there.
class ExitFiles {
public:
    // An empty text means "nothing to write for this file", not "write an empty file".
    void hold(const std::string& path, const std::string& text);

    // Takes every held file out and writes each whole under a temporary name beside it, moved over
    // it with one rename, so a failed write (a full disk, a kill) leaves the old text, never a cut
    // one: the settings file is one a person edits by hand. A failure goes to `errors` as one line,
    // and the other files are still written.
    void write_all(std::ostream& errors);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
};

inline void desktop_exit_hold(ExitFiles& files, const std::string& path, const std::string& text) {
    files.hold(path, text);
}
void desktop_exit_write(ExitFiles& files);

}  // namespace host::desktop
