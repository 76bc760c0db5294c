/*
 * Checks the window module: the revealed flag latches, the version text matches WebKitGTK's own
 * numbers, edge names match exactly, and a resize drag with a bad edge or no window leaves a shown
 * window's size alone.
 */
#include "window.hpp"

#include "edges.hpp"

#include "testing/display.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <regex>

using namespace host;

namespace {

TEST(Window, RevealedTurnsTrueOnceAndStays) {
    window::Revealed revealed;
    EXPECT_FALSE(revealed.get());
    window::window_revealed(revealed);
    // A second call must leave the flag true, not toggle it.
    window::window_revealed(revealed);
    EXPECT_TRUE(revealed.get());
}

TEST(Window, WebViewVersionIsWebKitGtksOwn) {
    auto version = window::window_webview_version();
    ASSERT_TRUE(version.ok());
    EXPECT_TRUE(std::regex_match(*version, std::regex(R"(\d+\.\d+\.\d+)"))) << *version;
    EXPECT_EQ(version->substr(0, version->find('.')), std::to_string(webkit_get_major_version()));
}

TEST(Window, EdgeNames) {
    EXPECT_EQ(window::edge_named("SouthEast"), GDK_WINDOW_EDGE_SOUTH_EAST);
    EXPECT_EQ(window::edge_named("North"), GDK_WINDOW_EDGE_NORTH);
    EXPECT_EQ(window::edge_named("NorthWest"), GDK_WINDOW_EDGE_NORTH_WEST);
    // Empty, lower-case, unknown and space-padded names all miss, since matching is exact.
    for (const char* unknown : {"", "southeast", "Middle", "SouthEast "}) EXPECT_FALSE(window::edge_named(unknown));
}

TEST(Window, AResizeDragFromAnUnknownEdgeOrWithoutAWindowDoesNothing) {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(w), 400, 300);
    gtk_widget_show(w);
    // The starting size is read only after the window is mapped, so both readings come from a
    // window that is on screen.
    ASSERT_TRUE(testing_display::spin_until([&] { return gtk_widget_get_mapped(w); }));
    int width, height;
    gtk_window_get_size(GTK_WINDOW(w), &width, &height);
    window::window_resize_drag(GTK_WINDOW(w), "Middle");
    window::window_resize_drag(nullptr, "SouthEast");
    // Gives any resize those calls might have started time to reach the window before the size is
    // read again.
    testing_display::spin_for(std::chrono::milliseconds(100));
    int after_width, after_height;
    gtk_window_get_size(GTK_WINDOW(w), &after_width, &after_height);
    EXPECT_EQ(after_width, width);
    EXPECT_EQ(after_height, height);
    gtk_widget_destroy(w);
}

}  // namespace
