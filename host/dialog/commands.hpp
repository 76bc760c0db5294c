// The panel commands as the dispatcher calls them, on a pool thread. Free of GTK.
#pragma once

#include <run/dispatch.hpp>

#include <string>
#include <vector>

namespace host::dialog {

plinth::Result<std::vector<std::string>> dialog_open_command(run::Context& context, bool folder, bool either,
                                                             bool multiple, std::string start, std::string kind,
                                                             std::vector<std::string> extensions);
plinth::Result<std::string> dialog_save_command(run::Context& context, std::string start, std::string name,
                                                std::string kind, std::vector<std::string> extensions);

}  // namespace host::dialog
