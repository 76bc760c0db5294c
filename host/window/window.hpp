// The page's commands about its own window that need the toolkit: the web view's version and a
// resize drag from an edge.
#pragma once

#include "revealed.hpp"

#include <plinth/result.hpp>

#include <string>

// Only named here, so callers need no GTK.
typedef struct _GtkWindow GtkWindow;

namespace host::window {

// WebKitGTK's version as major.minor.micro.
plinth::Result<std::string> window_webview_version();

// Starts the window manager's resize drag of `window` from the named edge (edges.hpp), at the pointer, as if
// the first button went down there. An unknown edge, or no window, does nothing.
void window_resize_drag(GtkWindow* window, const std::string& edge);

}  // namespace host::window
