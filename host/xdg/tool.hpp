// Running one of the desktop's own tools (xdg-mime, update-mime-database) and taking what it prints,
// within a time limit, so a tool that hangs never holds a command forever.
#pragma once

#include <plinth/result.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace host::xdg {

// What the tool wrote to its standard output when it ends with status 0. Otherwise its own words:
// the last line it wrote to its error stream, or "<program> ended with status N" when it wrote none;
// "no answer from <program> in N seconds" when it outlives the limit (it is then killed).
plinth::Result<std::string> run_tool(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::seconds limit);

}  // namespace host::xdg
