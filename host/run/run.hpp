#pragma once

namespace host::run {

// Builds the application and runs it; answers the process's exit status.
int run(int argc, const char* const* argv);

}  // namespace host::run
