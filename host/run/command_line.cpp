/*
 * Splits the arguments after the program's name into the exact flag --automation and everything
 * else, kept in order.
 */
#include "command_line.hpp"

#include <string_view>

namespace host::run {

CommandLine read_command_line(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--automation")
            line.automation = true;
        else
            line.rest.emplace_back(argument);
    }
    return line;
}

}  // namespace host::run
