// The page's commands about its own window that need the toolkit: the web view's version and a
// resize drag from an edge.
#pragma once

#include "revealed.hpp"

#include <plinth/result.hpp>

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace host::window {

// WebKitGTK's version as major.minor.micro.
plinth::Result<std::string> window_webview_version();

// The edge names a resize drag accepts: "North", "South", "East", "West", "NorthEast",
// "NorthWest", "SouthEast", "SouthWest".
std::optional<GdkWindowEdge> edge_named(const std::string& name);

// Starts the window manager's resize drag of `window` from the named edge, at the pointer, as if
// the first button went down there. An unknown edge, or no window, does nothing.
void window_resize_drag(GtkWindow* window, const std::string& edge);

}  // namespace host::window
