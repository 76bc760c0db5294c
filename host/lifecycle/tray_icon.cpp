#include "tray_icon.hpp"

#include <xdg/write.hpp>

#include <cairo.h>

#include <cmath>

namespace host::lifecycle {

namespace {

constexpr int icon_size = 36;

// The angle of (x, y) seen from (cx, cy), in cairo's sense (clockwise on screen).
double angle(double cx, double cy, double x, double y) { return std::atan2(y - cy, x - cx); }

// The SVG's outlines, traced the same way: the bar with round ends, then the two holes and the
// short bar between them as one outline, filled even-odd.
void trace_pill(cairo_t* cr) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, 25, 18, 9, -M_PI / 2, M_PI / 2);
    cairo_arc(cr, 11, 18, 9, M_PI / 2, 3 * M_PI / 2);
    cairo_close_path(cr);

    const double left = 15.708, right = 20.292, top = 16.5, bottom = 19.5;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right, top);
    cairo_arc(cr, 24, 18, 4, angle(24, 18, right, top), angle(24, 18, right, bottom));
    cairo_line_to(cr, left, bottom);
    cairo_arc(cr, 12, 18, 4, angle(12, 18, left, bottom), angle(12, 18, left, top));
    cairo_close_path(cr);
}

}  // namespace

plinth::Result<void> write_tray_icon(const std::string& path) {
    // The pill, 36 by 36: a bar with fully rounded ends, and cut out of it (even-odd) two round
    // holes joined by a short bar, drawn as one outline.
    static const char* const svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"36\" height=\"36\" viewBox=\"0 0 36 36\">"
        "<path fill=\"#bebebe\" fill-rule=\"evenodd\" d=\""
        "M11 9H25A9 9 0 0 1 25 27H11A9 9 0 0 1 11 9Z"
        "M15.708 16.5H20.292A4 4 0 1 1 20.292 19.5H15.708A4 4 0 1 1 15.708 16.5Z\"/></svg>\n";
    return xdg::write_file(path, svg);
}

plinth::Result<void> write_tray_picture(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon_size, icon_size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    trace_pill(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    std::string png;
    cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return plinth::fail(std::string("could not draw the tray picture: ") + cairo_status_to_string(status));
    return xdg::write_file(path, png);
}

}  // namespace host::lifecycle
