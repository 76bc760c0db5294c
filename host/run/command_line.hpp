// The program's own command line, read by the host (GTK sees none of it).
#pragma once

#include <string>
#include <vector>

namespace host::run {

struct CommandLine {
    bool automation = false;  // --automation: the web view may be driven by WebKitWebDriver
    // Everything else, in order, for the modules that read flags or take files and links to open.
    // --automation is never among them: it is no file or link.
    std::vector<std::string> rest;
};

CommandLine read_command_line(int argc, const char* const* argv);

}  // namespace host::run
