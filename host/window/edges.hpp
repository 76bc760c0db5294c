// The edge names a resize drag accepts, as the toolkit's edges.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace host::window {

// "North", "South", "East", "West", "NorthEast", "NorthWest", "SouthEast", "SouthWest".
std::optional<GdkWindowEdge> edge_named(const std::string& name);

}  // namespace host::window
