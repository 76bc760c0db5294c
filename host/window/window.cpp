/*
 * Implements the window commands that need the toolkit: the WebKitGTK version as text, and a
 * window-manager resize drag started from a named edge at the pointer's current position.
 */
#include "window.hpp"

#include "edges.hpp"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

namespace host::window {

plinth::Result<std::string> window_webview_version() {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

std::optional<GdkWindowEdge> edge_named(const std::string& name) {
    static const std::array<std::pair<const char*, GdkWindowEdge>, 8> edges = {{
        {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
        {"North", GDK_WINDOW_EDGE_NORTH},
        {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
        {"West", GDK_WINDOW_EDGE_WEST},
        {"East", GDK_WINDOW_EDGE_EAST},
        {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
        {"South", GDK_WINDOW_EDGE_SOUTH},
        {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
    }};
    // Matching is exact and case-sensitive, so "southeast" or "SouthEast " gives no edge.
    for (const auto& [edge_name, edge] : edges)
        if (name == edge_name) return edge;
    return std::nullopt;
}

void window_resize_drag(GtkWindow* window, const std::string& edge) {
    auto named = edge_named(edge);
    // An unrealized widget has no GdkWindow yet, so the drag is skipped.
    if (!named || window == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window))) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    // The pointer's root-window position stands in for the place where button 1 was pressed.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // With no current event, gtk_get_current_event_time gives GDK_CURRENT_TIME.
    gtk_window_begin_resize_drag(window, *named, 1, x, y, gtk_get_current_event_time());
}

}  // namespace host::window
