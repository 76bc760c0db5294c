#pragma once

#include <plinth/result.hpp>

#include <string>

namespace host::lifecycle {

// The tray icon: a horizontal pill with two round holes joined by a short bar, 36 by 36, one
// colour over transparency.

// Written to `path` as a symbolic SVG, which tray hosts that look the icon up by name recolour.
plinth::Result<void> write_tray_icon(const std::string& path);

// Written to `path` (a name ending in ".symbolic.png") as GTK's pre-rendered symbolic form: black
// where the icon is, its alpha the coverage. GTK prefers it to the SVG beside it and recolours it
// without an SVG loader, so a desktop without a tray host, where the icon falls back to GTK's own
// status icon, does not load librsvg for it.
plinth::Result<void> write_tray_picture(const std::string& path);

}  // namespace host::lifecycle
