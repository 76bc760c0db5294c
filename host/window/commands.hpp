// The window commands as the dispatcher calls them. Free of GTK.
#pragma once

#include <run/dispatch.hpp>

#include <string>

namespace host::window {

plinth::Result<void> window_revealed_command(run::Context& context);
plinth::Result<std::string> window_webview_version_command(run::Context& context);
plinth::Result<void> window_resize_drag_command(run::Context& context, std::string edge);

}  // namespace host::window
