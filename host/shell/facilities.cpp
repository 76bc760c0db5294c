// The shell's own facilities that the page may call as "plugin:<area>|<name>". Only what the page is
// allowed is here: its window may be shown, sized, placed, maximized and themed, and asked anything;
// it may read the monitors, the Downloads and Documents folders and the versions. Every other
// plugin call is refused by the bridge.
#include "native.hpp"
#include "user_folders.hpp"

#include <tolvane/config.hpp>

#include <cmath>
#include <map>
#include <optional>

namespace host::shell {

namespace {

using Facility = Answer (*)(App&, const std::string& name, const Json& args);

// Wraps a JSON result as a successful Answer; every facility ends with it, passing null when it
// only acts.
Answer value(Json json) { return Value{std::move(json)}; }

// Gives the number at `key`, or nothing when args is not an object, lacks the key, or holds a
// non-number there; a string such as "5" counts as missing.
std::optional<double> number(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_number()) return std::nullopt;
    return args[key].get<double>();
}

// Builds the error text the page sees; for a set_size call without width it reads:
// plugin:window|set_size: argument "width" must be a number of pixels.
plinth::Error bad_argument(const std::string& name, const char* key, const char* kind) {
    return plinth::fail(name + ": argument \"" + key + "\" must be " + kind);
}

// The window may be null; call_facility refuses entries marked needs_window before they run, so
// the helpers that take a window rely on that check.
GtkWindow* window_of(App& app) { return app.native().window; }

// GTK's integer device scale, 1 on an ordinary display and 2 on a doubled one; the answers below
// multiply CSS pixels by it to report physical pixels.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Positions and sizes arrive in CSS pixels unless `unit` says "physical"; GTK works in CSS pixels.
std::optional<double> in_css(const Json& args, const char* key, int scale) {
    auto given = number(args, key);
    if (!given) return std::nullopt;
    // Any other unit, or none, means CSS pixels. Example: width 1920 with unit "physical" on a
    // scale-2 window gives 960 CSS pixels; without the unit it stays 1920.
    bool physical = args.contains("unit") && args["unit"] == "physical";
    return physical ? *given / scale : *given;
}

// Every geometry is multiplied by the monitor's own scale, so a 1920x1080 monitor at scale 2
// reports 3840x2160; a null monitor gives JSON null, and a null model gives a null name rather
// than an empty string.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{
        {"name", model ? Json(model) : Json(nullptr)},
        {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
        {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
        {"work_area",
         {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
          {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}}},
        {"scale_factor", scale},
    };
}

// Without a GDK window, before the window is realized, every flag reads false.
bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & state);
}

GtkSettings* settings() { return gtk_settings_get_default(); }

// The theme the desktop chose, kept to go back to it when the page stops forcing one.
bool system_prefers_dark() {
    // Read on the first call only and kept for the life of the process, so later writes by
    // set_theme never reach it; that is what lets a null theme restore the desktop's own choice.
    static const bool dark = [] {
        gboolean value = FALSE;
        g_object_get(settings(), "gtk-application-prefer-dark-theme", &value, nullptr);
        return value != FALSE;
    }();
    return dark;
}

// The window is made hidden; this is what first shows it, and presenting also raises it and asks
// for focus.
Answer show(App& app, const std::string&, const Json&) {
    gtk_widget_show(GTK_WIDGET(window_of(app)));
    gtk_window_present(window_of(app));
    return value(nullptr);
}

Answer set_size(App& app, const std::string& name, const Json& args) {
    GtkWindow* window = window_of(app);
    auto width = in_css(args, "width", scale_of(window)), height = in_css(args, "height", scale_of(window));
    // Sizes below one CSS pixel are refused before rounding: 0.5 fails, 1.4 passes and rounds to
    // 1. Width is checked first, so only one error is reported at a time.
    if (!width || *width < 1) return bad_argument(name, "width", "a number of pixels");
    if (!height || *height < 1) return bad_argument(name, "height", "a number of pixels");
    // std::lround rounds halves away from zero: a physical 1001 at scale 2 is 500.5 CSS pixels and
    // becomes 501.
    gtk_window_resize(window, static_cast<int>(std::lround(*width)), static_cast<int>(std::lround(*height)));
    return value(nullptr);
}

Answer set_position(App& app, const std::string& name, const Json& args) {
    GtkWindow* window = window_of(app);
    // Unlike sizes, any number is a valid coordinate, negatives included; only a missing or
    // non-number coordinate is refused.
    auto x = in_css(args, "x", scale_of(window)), y = in_css(args, "y", scale_of(window));
    if (!x) return bad_argument(name, "x", "a number of pixels");
    if (!y) return bad_argument(name, "y", "a number of pixels");
    gtk_window_move(window, static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y)));
    return value(nullptr);
}

Answer maximize(App& app, const std::string&, const Json&) {
    gtk_window_maximize(window_of(app));
    return value(nullptr);
}

Answer set_theme(App&, const std::string& name, const Json& args) {
    // Missing args, a missing theme key and an explicit null all mean the same: follow the desktop
    // again.
    Json theme = args.is_object() && args.contains("theme") ? args["theme"] : Json(nullptr);
    bool dark;
    if (theme.is_null())
        dark = system_prefers_dark();
    else if (theme == "dark" || theme == "light")
        dark = theme == "dark";
    else
        return bad_argument(name, "theme", "\"light\", \"dark\" or null");
    // Must come before the g_object_set below: if the first forced theme were written first, the
    // lazily read desktop choice would be the forced one.
    system_prefers_dark();  // remember the desktop's choice before the first change
    // Setting the same value still reloads GTK's whole theme and restyles the page (tens of
    // milliseconds at start-up, where the page asks for the theme it already has).
    gboolean current = FALSE;
    g_object_get(settings(), "gtk-application-prefer-dark-theme", &current, nullptr);
    // Compared as booleans, since a gboolean may hold any non-zero value for true.
    if ((current != FALSE) != dark)
        g_object_set(settings(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    return value(nullptr);
}

// Reports the setting as it stands now, forced or not, not the remembered desktop choice.
Answer theme(App&, const std::string&, const Json&) {
    gboolean dark = FALSE;
    g_object_get(settings(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return value(dark ? "dark" : "light");
}

// The is_* answers below read GTK directly; `!= FALSE` makes each a JSON true or false rather than
// a number.
Answer is_visible(App& app, const std::string&, const Json&) {
    return value(gtk_widget_get_visible(GTK_WIDGET(window_of(app))) != FALSE);
}
Answer is_minimized(App& app, const std::string&, const Json&) {
    return value(has_state(window_of(app), GDK_WINDOW_STATE_ICONIFIED));
}
Answer is_maximized(App& app, const std::string&, const Json&) {
    return value(gtk_window_is_maximized(window_of(app)) != FALSE);
}
Answer is_fullscreen(App& app, const std::string&, const Json&) {
    return value(has_state(window_of(app), GDK_WINDOW_STATE_FULLSCREEN));
}
Answer is_focused(App& app, const std::string&, const Json&) {
    return value(gtk_window_is_active(window_of(app)) != FALSE);
}
Answer is_decorated(App& app, const std::string&, const Json&) {
    return value(gtk_window_get_decorated(window_of(app)) != FALSE);
}
Answer is_resizable(App& app, const std::string&, const Json&) {
    return value(gtk_window_get_resizable(window_of(app)) != FALSE);
}
Answer is_closable(App& app, const std::string&, const Json&) {
    return value(gtk_window_get_deletable(window_of(app)) != FALSE);
}
// GTK has no per-window switch for these: the window manager offers minimizing for an ordinary
// window, and maximizing for one that may change its size.
Answer is_minimizable(App& app, const std::string&, const Json&) {
    // Example: a window with a dialog or splash type hint reports false, an ordinary window true.
    return value(gtk_window_get_type_hint(window_of(app)) == GDK_WINDOW_TYPE_HINT_NORMAL);
}
Answer is_maximizable(App& app, const std::string&, const Json&) {
    GtkWindow* window = window_of(app);
    return value(gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL &&
                 gtk_window_get_resizable(window) != FALSE);
}
Answer is_enabled(App& app, const std::string&, const Json&) {
    return value(gtk_widget_is_sensitive(GTK_WIDGET(window_of(app))) != FALSE);
}
Answer is_always_on_top(App& app, const std::string&, const Json&) {
    return value(has_state(window_of(app), GDK_WINDOW_STATE_ABOVE));
}
Answer title(App& app, const std::string&, const Json&) {
    const char* text = gtk_window_get_title(window_of(app));
    // A window without a title answers an empty string, never null.
    return value(text ? text : "");
}
Answer scale_factor(App& app, const std::string&, const Json&) { return value(scale_of(window_of(app))); }

// The frame's top-left corner, in physical pixels.
Answer outer_position(App& app, const std::string&, const Json&) {
    GtkWindow* window = window_of(app);
    int x = 0, y = 0, scale = scale_of(window);
    // GTK gives CSS pixels, so x 100 at scale 2 reports 200.
    gtk_window_get_position(window, &x, &y);
    return value(Json{{"x", x * scale}, {"y", y * scale}});
}

// The client area's top-left corner, in physical pixels.
Answer inner_position(App& app, const std::string&, const Json&) {
    GtkWindow* window = window_of(app);
    int x = 0, y = 0, scale = scale_of(window);
    // The realized window's origin is the client area's corner; before realization the frame
    // position stands in, so inner and outer positions match then.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window)))
        gdk_window_get_origin(gdk, &x, &y);
    else
        gtk_window_get_position(window, &x, &y);
    return value(Json{{"x", x * scale}, {"y", y * scale}});
}

Answer inner_size(App& app, const std::string&, const Json&) {
    GtkWindow* window = window_of(app);
    int width = 0, height = 0, scale = scale_of(window);
    // The client size in CSS pixels, 960x640 by default, reported as 1920x1280 at scale 2.
    gtk_window_get_size(window, &width, &height);
    return value(Json{{"width", width * scale}, {"height", height * scale}});
}

Answer outer_size(App& app, const std::string& name, const Json& args) {
    GtkWindow* window = window_of(app);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // With no GDK window there is no frame to measure, so the client size answers instead.
    if (!gdk) return inner_size(app, name, args);
    GdkRectangle frame;
    // The frame extents include decorations when the window manager draws them.
    gdk_window_get_frame_extents(gdk, &frame);
    int scale = scale_of(window);
    return value(Json{{"width", frame.width * scale}, {"height", frame.height * scale}});
}

Answer current_monitor(App& app, const std::string&, const Json&) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_of(app)));
    // Before the window is realized the page gets null rather than a guess.
    if (!gdk) return value(nullptr);
    return value(monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk)));
}

// Wayland has no primary monitor and GDK names none there; the compositor's first output is where a
// new window appears, so it stands in.
Answer primary_monitor(App&, const std::string&, const Json&) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // Monitor 0 is taken only when GDK names no primary; with no monitors at all the answer is
    // null through monitor_json.
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
    return value(monitor_json(primary));
}

Answer available_monitors(App&, const std::string&, const Json&) {
    GdkDisplay* display = gdk_display_get_default();
    Json monitors = Json::array();
    // The list follows GDK's monitor order, the same order primary_monitor's fallback uses.
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return value(std::move(monitors));
}

Answer cursor_position(App& app, const std::string&, const Json&) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0, scale = scale_of(window_of(app));
    // With no seat or pointer the answer stays 0,0; the position is scaled by the window's factor,
    // not by the monitor the pointer is on.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return value(Json{{"x", x * scale}, {"y", y * scale}});
}

Answer special_folder(GUserDirectory which, const char* label) {
    // The label doubles as the fallback folder name, so an unnamed Downloads folder becomes
    // <home>/Downloads.
    auto folder = user_folder(g_get_user_special_dir(which), g_get_home_dir(), label);
    // Reached only when the desktop names nothing and the home folder is empty.
    if (!folder) return plinth::fail(std::string("the system names no ") + label + " folder");
    return value(*folder);
}
Answer downloads(App&, const std::string&, const Json&) {
    return special_folder(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
}
Answer documents(App&, const std::string&, const Json&) {
    return special_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents");
}

// These answer fixed values from the build's configuration; none needs the window.
Answer app_name(App&, const std::string&, const Json&) { return value(tolvane::config::product_name); }
Answer app_version(App&, const std::string&, const Json&) { return value(tolvane::config::version); }
Answer app_identifier(App&, const std::string&, const Json&) { return value(tolvane::config::identifier); }
// The shell's own version is that of the toolkit it is built on.
Answer shell_version(App&, const std::string&, const Json&) {
    // Joined as major.minor.micro of the GTK library loaded at run time.
    return value(std::to_string(gtk_get_major_version()) + "." + std::to_string(gtk_get_minor_version()) + "." +
                 std::to_string(gtk_get_micro_version()));
}

// needs_window marks a facility that reads or changes the window, so call_facility answers an
// error instead of handing it a null window.
struct Entry {
    Facility run;
    bool needs_window;
};

const std::map<std::string, Entry, std::less<>>& facilities() {
    // Built on first use and kept; the keys are the full names the page sends, and a name missing
    // here makes call_facility answer false, which the bridge turns into a refusal.
    static const std::map<std::string, Entry, std::less<>> table{
        {"plugin:window|show", {show, true}},
        {"plugin:window|set_size", {set_size, true}},
        {"plugin:window|set_position", {set_position, true}},
        {"plugin:window|maximize", {maximize, true}},
        {"plugin:window|set_theme", {set_theme, false}},
        {"plugin:window|theme", {theme, false}},
        {"plugin:window|is_visible", {is_visible, true}},
        {"plugin:window|is_minimized", {is_minimized, true}},
        {"plugin:window|is_maximized", {is_maximized, true}},
        {"plugin:window|is_fullscreen", {is_fullscreen, true}},
        {"plugin:window|is_focused", {is_focused, true}},
        {"plugin:window|is_decorated", {is_decorated, true}},
        {"plugin:window|is_resizable", {is_resizable, true}},
        {"plugin:window|is_closable", {is_closable, true}},
        {"plugin:window|is_minimizable", {is_minimizable, true}},
        {"plugin:window|is_maximizable", {is_maximizable, true}},
        {"plugin:window|is_enabled", {is_enabled, true}},
        {"plugin:window|is_always_on_top", {is_always_on_top, true}},
        {"plugin:window|title", {title, true}},
        {"plugin:window|scale_factor", {scale_factor, true}},
        {"plugin:window|outer_position", {outer_position, true}},
        {"plugin:window|inner_position", {inner_position, true}},
        {"plugin:window|inner_size", {inner_size, true}},
        {"plugin:window|outer_size", {outer_size, true}},
        {"plugin:window|current_monitor", {current_monitor, true}},
        {"plugin:window|primary_monitor", {primary_monitor, false}},
        {"plugin:window|available_monitors", {available_monitors, false}},
        {"plugin:window|cursor_position", {cursor_position, true}},
        {"plugin:path|downloads", {downloads, false}},
        {"plugin:path|documents", {documents, false}},
        {"plugin:app|name", {app_name, false}},
        {"plugin:app|version", {app_version, false}},
        {"plugin:app|identifier", {app_identifier, false}},
        {"plugin:app|shell_version", {shell_version, false}},
    };
    return table;
}

}  // namespace

bool call_facility(App& app, const std::string& name, const Json& args, Respond& respond) {
    auto found = facilities().find(name);
    if (found == facilities().end()) return false;
    // A window facility called before make_main_window has run, or after it failed, is answered
    // with an error rather than refused as unknown.
    if (found->second.needs_window && !window_of(app)) {
        // True means the call was handled even though the answer is an error; only unknown names
        // give false.
        respond(plinth::fail(name + ": there is no window"));
        return true;
    }
    // Every facility answers synchronously; respond still posts the answer to the main loop
    // through the bridge's Respond.
    respond(found->second.run(app, name, args));
    return true;
}

}  // namespace host::shell
