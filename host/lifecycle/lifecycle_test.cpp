/*
 * Tests the lifecycle on a real GTK display, with Program standing in for the shell: its callbacks
 * record each emitted menu event and count exits, and its window is built like the program's,
 * hidden at first, with the menu bar packed above a label. Menus are read back as their visible
 * items by plain title, items are activated directly or through the window's accelerator groups,
 * and spin_until runs the main loop until a window state settles. The tray test also writes the
 * icons into a fresh folder and checks how GTK loads them.
 */
#include "lifecycle.hpp"

#include <testing/display.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_display::spin_until;

namespace {

// Lists what a person would see: hidden children such as the empty tray status line and its
// separator are skipped, separators appear as "-", items by plain title.
std::vector<std::string> titles(GtkMenuShell* shell) {
    std::vector<std::string> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next) {
        if (!gtk_widget_get_visible(GTK_WIDGET(c->data))) continue;  // what a person sees
        out.push_back(GTK_IS_SEPARATOR_MENU_ITEM(c->data) ? "-" : lifecycle::plain_title(GTK_MENU_ITEM(c->data)));
    }
    g_list_free(children);
    return out;
}

// Returns the last non-separator child whose plain title matches, or null; it reads every child
// even after a match.
GtkWidget* find(GtkMenuShell* shell, const std::string& title) {
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next)
        if (!GTK_IS_SEPARATOR_MENU_ITEM(c->data) && lifecycle::plain_title(GTK_MENU_ITEM(c->data)) == title)
            found = GTK_WIDGET(c->data);
    g_list_free(children);
    return found;
}

// A window like the program's: a box with the menu bar on top, hooks that record what happened.
struct Program {
    // Declared before life, which keeps a pointer to it; window is still null when life is built,
    // so main_window returns null until the constructor makes the window.
    window::Revealed revealed;
    std::vector<std::string> events;
    int exits = 0;
    GtkWidget* window = nullptr;
    // The view callback returns null, so the Edit items do nothing here; emit_menu and exit only
    // record what happened.
    lifecycle::Lifecycle life{lifecycle::Shell{
        [this] { return window ? GTK_WINDOW(window) : nullptr; },
        [] { return nullptr; },
        [this](const std::string& payload) { events.push_back(payload); },
        [this] { ++exits; },
        &revealed,
    }};

    // menu_install runs on the test's thread, which life took as its main thread. Without a window
    // nothing is attached, as for a program whose window does not exist yet.
    explicit Program(bool with_window = true) {
        EXPECT_TRUE(life.menu_install().ok());
        if (!with_window) return;
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 500, 400);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new("page"), TRUE, TRUE, 0);
        life.attach(GTK_WINDOW(window), GTK_BOX(box));
        // As the shell does: a close request goes to the lifecycle, which keeps the window.
        g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                             // Returning true stops GTK's default handler from destroying the
                             // window.
                             return static_cast<lifecycle::Lifecycle*>(data)->window_close_requested(GTK_WINDOW(w));
                         }),
                         &life);
        gtk_widget_show_all(box);  // the window itself starts hidden, like the program's
    }
    // Destroying the window also drops the box's reference on the menu bar; life's destructor, run
    // after this body, drops the rest.
    ~Program() {
        if (window) gtk_widget_destroy(window);
    }
    bool visible() const { return gtk_widget_get_visible(window); }
    // Shows the window and marks it revealed, as the page would, so bring_forward starts acting;
    // then waits until the window is mapped.
    void reveal() {
        gtk_widget_show(window);
        window::window_revealed(revealed);
        ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window); }));
    }
    // Activates the item as a click would; the test fails when no item has that title.
    void click(const std::string& menu, const std::string& item) {
        GtkWidget* widget = find(life.menu_submenu(menu), item);
        ASSERT_NE(widget, nullptr) << item;
        gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    }
};

// Checks the six top-level titles, each menu's visible items in order, and that install turned
// every Edit item off while the product menu's items stay on.
TEST(Menus, TheMenuBarHasTheSixMenusAndEveryEditItemIsOffAtStart) {
    Program p;
    EXPECT_EQ(titles(p.life.menu_bar()),
              (std::vector<std::string>{"tolvane", "File", "Edit", "View", "Window", "Help"}));
    EXPECT_EQ(titles(p.life.menu_submenu("tolvane")),
              (std::vector<std::string>{"About tolvane", "-", "Settings\u2026", "-", "Hide tolvane", "-",
                                        "Quit tolvane"}));
    EXPECT_EQ(titles(p.life.menu_submenu("File")), (std::vector<std::string>{"Open\u2026", "-", "Close Window"}));
    EXPECT_EQ(titles(p.life.menu_submenu("Edit")),
              (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
    EXPECT_EQ(titles(p.life.menu_submenu("Help")), (std::vector<std::string>{"tolvane Help"}));
    for (const char* item : {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"})
        EXPECT_FALSE(gtk_widget_get_sensitive(find(p.life.menu_submenu("Edit"), item))) << item;
    for (const char* item : {"About tolvane", "Settings\u2026"})
        EXPECT_TRUE(gtk_widget_get_sensitive(find(p.life.menu_submenu("tolvane"), item))) << item;
}

TEST(Menus, MenuEnableFindsItemsByTitleOrSaysWhatIsMissing) {
    Program p;
    struct Case {
        const char* menu;
        const char* item;
        bool enabled;
        const char* error;
    };
    // All cases share one Program, so state carries over: Copy is turned on, then off. Errors
    // repeat the name verbatim, so an empty menu or item leaves a trailing or doubled space in the
    // text.
    for (const Case& c : {Case{"Edit", "Copy", true, nullptr}, Case{"Edit", "Select All", true, nullptr},
                          Case{"Edit", "Copy", false, nullptr}, Case{"Edits", "Copy", true, "no menu Edits"},
                          Case{"", "Copy", true, "no menu "}, Case{"Edit", "copy", true, "no item copy in Edit"},
                          Case{"Edit", "", true, "no item  in Edit"}}) {
        SCOPED_TRACE(std::string(c.menu) + "/" + c.item);
        auto done = p.life.menu_enable(c.menu, c.item, c.enabled);
        if (c.error) {
            EXPECT_EQ(done.error(), c.error);
        } else {
            ASSERT_TRUE(done.ok());
            EXPECT_EQ(gtk_widget_get_sensitive(find(p.life.menu_submenu(c.menu), c.item)), c.enabled);
        }
    }
    // Menus are touched on the main thread only; elsewhere there is no menu to find.
    std::string off_main;
    // This thread is not the one that built life, so menu_submenu refuses and menu_enable reports
    // the menu as missing.
    std::thread([&] { off_main = p.life.menu_enable("Edit", "Copy", true).error(); }).join();
    EXPECT_EQ(off_main, "no menu Edit");
}

TEST(Menus, ItemsForThePageBringTheWindowForwardOnlyOnceRevealed) {
    Program p;
    // Before reveal the page still gets the event, but bring_forward does nothing, so the window
    // stays hidden.
    p.click("tolvane", "Settings\u2026");
    EXPECT_EQ(p.events, std::vector<std::string>{"settings"});
    EXPECT_FALSE(p.visible());  // not yet revealed: the page shows the window itself

    p.reveal();
    // Hidden between clicks so each check shows whether that click alone brought the window back.
    gtk_widget_hide(p.window);
    p.click("File", "Open\u2026");
    EXPECT_TRUE(p.visible());
    gtk_widget_hide(p.window);
    p.click("Help", "tolvane Help");
    EXPECT_FALSE(p.visible());  // help opens the browser, not the window
    p.click("tolvane", "About tolvane");
    EXPECT_TRUE(p.visible());
    EXPECT_EQ(p.events, (std::vector<std::string>{"settings", "open", "help", "about"}));

    // Quit goes straight to the shell's exit callback.
    p.click("tolvane", "Quit tolvane");
    EXPECT_EQ(p.exits, 1);
}

TEST(Menus, AcceleratorsOnTheWindowReachTheItems) {
    Program p;
    p.reveal();
    // gtk_accel_groups_activate is true only when a group on the window handled the key;
    // Ctrl+comma and Ctrl+O reach Settings and Open.
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(p.window), GDK_KEY_comma, GDK_CONTROL_MASK));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(p.window), GDK_KEY_o, GDK_CONTROL_MASK));
    EXPECT_EQ(p.events, (std::vector<std::string>{"settings", "open"}));
    // Copy and paste stay with the web view: no accelerator takes them.
    EXPECT_FALSE(gtk_accel_groups_activate(G_OBJECT(p.window), GDK_KEY_c, GDK_CONTROL_MASK));
}

TEST(Window, ClosingHidesAndLeavesTheTaskbarAndTheTrayBringsItBack) {
    Program p;
    p.reveal();
    // gtk_window_close sends a delete-event, which the handler connected in Program turns into a
    // hide; the taskbar hint is set and nothing exits.
    gtk_window_close(GTK_WINDOW(p.window));
    ASSERT_TRUE(spin_until([&] { return !p.visible(); }));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(p.window)));
    EXPECT_EQ(p.exits, 0);

    // The window was revealed, so show brings it back into view and into the taskbar.
    p.life.tray_clicked("show");
    EXPECT_TRUE(p.visible());
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(p.window)));
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(p.window); }));

    p.life.tray_clicked("exit");
    EXPECT_EQ(p.exits, 1);
    // An unknown id leaves the count at one.
    p.life.tray_clicked("anything else");
    EXPECT_EQ(p.exits, 1);
}

TEST(Window, ClosingInFullScreenLeavesFullScreenAndStaysVisible) {
    Program p;
    p.reveal();
    auto full = [&] {
        GdkWindow* native = gtk_widget_get_window(p.window);
        return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
    };
    // The View item toggles full screen; once GDK reports it, on_window_state has relabeled the
    // item.
    p.click("View", "Enter Full Screen");
    ASSERT_TRUE(spin_until(full));
    EXPECT_TRUE(find(p.life.menu_submenu("View"), "Leave Full Screen"));
    // Closing now only leaves full screen: the window stays visible, and dock(false) never ran, so
    // the taskbar hint stays off.
    gtk_window_close(GTK_WINDOW(p.window));
    ASSERT_TRUE(spin_until([&] { return !full(); }));
    EXPECT_TRUE(p.visible());
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(p.window)));
}

TEST(Window, BringForwardWithoutAWindowOrBeforeRevealDoesNothing) {
    Program windowless(false);
    // Revealed but with no window, bring_forward finds main_window null and returns; exit still
    // works without a window.
    window::window_revealed(windowless.revealed);
    windowless.life.bring_forward();  // nothing to show, and no crash
    windowless.life.tray_clicked("exit");
    EXPECT_EQ(windowless.exits, 1);

    Program p;
    p.life.tray_clicked("show");
    // The window was never revealed: spinning the loop gives any pending show a chance to happen,
    // and none does.
    testing_display::spin_for(100ms);
    EXPECT_FALSE(p.visible());
}

TEST(Tray, ShowAndQuitWithThePillIcon) {
    Program p;
    fs::path icons = testing_support::fresh_folder("icons");
    // Installs the tray into a fresh folder; the status line and its separator stay hidden while
    // the title is only the name.
    ASSERT_TRUE(p.life.tray_install(icons.string()).ok());
    EXPECT_EQ(titles(p.life.tray_menu()), (std::vector<std::string>{"Show tolvane", "-", "Quit tolvane"}));
    // The indicator's id is the fixed "main", and its title is the product name while the status
    // is empty.
    EXPECT_STREQ(app_indicator_get_id(p.life.tray()), "main");
    EXPECT_STREQ(app_indicator_get_title(p.life.tray()), "tolvane");

    // The window's title, when it says more than the name, heads the menu as a line of text.
    const char* busy = "tolvane \u2193 2099 KB/s \u2191 340 KB/s";
    // Setting the title emits notify::title, which attach connected to on_title, so the status
    // line appears at once at the top.
    gtk_window_set_title(GTK_WINDOW(p.window), busy);
    EXPECT_EQ(titles(p.life.tray_menu()), (std::vector<std::string>{busy, "-", "Show tolvane", "-", "Quit tolvane"}));
    GList* items = gtk_container_get_children(GTK_CONTAINER(p.life.tray_menu()));
    // The first child is the status item, made insensitive at install.
    EXPECT_FALSE(gtk_widget_is_sensitive(GTK_WIDGET(items->data)));  // it says, it does nothing
    g_list_free(items);
    EXPECT_STREQ(app_indicator_get_title(p.life.tray()), busy);
    // A title equal to the product name empties the status: the line and separator hide and the
    // indicator title returns to the name.
    gtk_window_set_title(GTK_WINDOW(p.window), "tolvane");
    EXPECT_EQ(titles(p.life.tray_menu()), (std::vector<std::string>{"Show tolvane", "-", "Quit tolvane"}));
    EXPECT_STREQ(app_indicator_get_title(p.life.tray()), "tolvane");

    // Loaded the way a tray host loads it, as a symbolic icon in the panel's text colour: white
    // on a dark panel, black on a light one.
    EXPECT_STREQ(app_indicator_get_icon(p.life.tray()), "tolvane-tray-symbolic");
    // The SVG is there for tray hosts that look the name up themselves; GTK takes the picture.
    EXPECT_TRUE(fs::is_regular_file(icons / "tolvane-tray-symbolic.svg"));
    // A private theme searching only the icon folder; the icon is loaded once with white and once
    // with black text colour, as on a dark and a light panel.
    GtkIconTheme* theme = gtk_icon_theme_new();
    gtk_icon_theme_append_search_path(theme, icons.c_str());
    for (const GdkRGBA& panel_text : {GdkRGBA{1, 1, 1, 1}, GdkRGBA{0, 0, 0, 1}}) {
        GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, "tolvane-tray-symbolic", 36, GtkIconLookupFlags(0));
        ASSERT_NE(info, nullptr);
        // At size 36 the lookup picks the .symbolic.png over the SVG in the same folder, and
        // reports it as symbolic.
        EXPECT_EQ(fs::path(gtk_icon_info_get_filename(info)).filename(), "tolvane-tray-symbolic.symbolic.png");
        EXPECT_TRUE(gtk_icon_info_is_symbolic(info));
        GError* error = nullptr;
        // load_symbolic recolours the icon to the given foreground; the success, warning and error
        // colours are left null.
        GdkPixbuf* icon = gtk_icon_info_load_symbolic(info, &panel_text, nullptr, nullptr, nullptr, nullptr, &error);
        ASSERT_NE(icon, nullptr) << error->message;
        EXPECT_EQ(gdk_pixbuf_get_width(icon), 36);
        EXPECT_EQ(gdk_pixbuf_get_height(icon), 36);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
        // With an alpha channel each pixel is four bytes, red, green, blue, alpha, and rows lie
        // rowstride bytes apart.
        auto pixel = [&](int x, int y) { return gdk_pixbuf_get_pixels(icon) + y * gdk_pixbuf_get_rowstride(icon) + x * 4; };
        auto alpha = [&](int x, int y) { return pixel(x, y)[3]; };
        EXPECT_EQ(alpha(0, 0), 0);     // outside the pill
        EXPECT_EQ(alpha(5, 18), 255);  // the pill's body
        EXPECT_EQ(alpha(12, 18), 0);   // a hole
        EXPECT_EQ(alpha(18, 18), 0);   // the bar between the holes
        EXPECT_EQ(alpha(18, 12), 255); // above the bar
        // Opaque pixels take the panel text colour: all three channels are 255 for the white run
        // and 0 for the black.
        int shade = panel_text.red == 1 ? 255 : 0;
        for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(pixel(5, 18)[channel], shade);
        g_object_unref(icon);
        g_object_unref(info);
    }
    g_object_unref(theme);
    // Neither the status icon that stands in for a missing tray host nor the loads above needed
    // an SVG loader.
    EXPECT_EQ(testing_support::read_file("/proc/self/maps").find("librsvg"), std::string::npos);

    // With the window revealed and then hidden, the tray's Show item brings it back and Quit
    // counts one exit.
    p.reveal();
    gtk_widget_hide(p.window);
    gtk_menu_item_activate(GTK_MENU_ITEM(find(p.life.tray_menu(), "Show tolvane")));
    EXPECT_TRUE(p.visible());
    gtk_menu_item_activate(GTK_MENU_ITEM(find(p.life.tray_menu(), "Quit tolvane")));
    EXPECT_EQ(p.exits, 1);
    // Removes the folder this test created.
    fs::remove_all(icons);
}

}  // namespace
