/*
 * Builds the GTK menu bar and the app-indicator tray with its menu, and carries out what their
 * items ask: hiding, showing and quitting, toggling full screen and maximize, running WebKit
 * editing commands, and passing page-bound items to the shell's emit_menu. Each item owns a heap
 * Action holding its callback, freed when GTK drops that item's activate handler. The Shell
 * callbacks are called at each use, so items built before the window exists find it later. The
 * menus and tray are installed first, then attach hooks the bar, accelerators and title and state
 * signals onto the window once it and its content box exist. Menus are found again by their
 * mnemonic-free titles through plain_title, and only on the thread that constructed the Lifecycle.
 */
#include "lifecycle.hpp"
#include "tray_icon.hpp"

#include <log/log.hpp>
#include <tolvane/config.hpp>

#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <filesystem>

namespace host::lifecycle {

namespace {

// Copied once into a std::string so it can be joined into labels and compared with the window
// title; it also titles the first top-level menu and the tray.
const std::string product(tolvane::config::product_name);

// What a menu item does when activated.
struct Action {
    // Carries an item's callback on the heap so the C signal can pass it as user data; there is
    // one per item, owned by that item's activate handler.
    std::function<void()> run;
};

// The activate handler shared by every item made through item(); it runs whatever the item's
// Action holds.
void run_action(GtkMenuItem*, gpointer data) {
    auto* action = static_cast<Action*>(data);
    action->run();
}

// The destroy notify for the handler's data: GTK calls it when the handler goes away, as when the
// item is finalized, so each Action lives as long as its handler.
void free_action(gpointer data, GClosure*) { delete static_cast<Action*>(data); }

// Makes a mnemonic item, so an underscore in the label marks its access key and is dropped from
// the text plain_title reads back, and connects its callback.
GtkWidget* item(const std::string& label, std::function<void()> run) {
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(label.c_str());
    g_signal_connect_data(widget, "activate", G_CALLBACK(run_action), new Action{std::move(run)}, free_action,
                          GConnectFlags(0));
    return widget;
}

// Binds the key to the item's activate signal through the group; once attach adds the group to the
// window, the key pressed there activates the item, and GTK_ACCEL_VISIBLE shows it beside the
// label.
void bind(GtkWidget* widget, GtkAccelGroup* group, guint key, GdkModifierType mods) {
    gtk_widget_add_accelerator(widget, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
}

// Shown beside the item only: the web view handles these keys itself, also inside text fields.
void show_keys(GtkWidget* widget, guint key, GdkModifierType mods) {
    // A mnemonic item's child is an accel label; setting the key on it only draws the shortcut, so
    // no accelerator takes the key away from the web view.
    if (auto* label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget)))) gtk_accel_label_set_accel(label, key, mods);
}

// Adds a top-level entry titled with a mnemonic to the bar, with `menu` as its submenu.
GtkWidget* top_level(GtkWidget* bar, const std::string& title, GtkWidget* menu) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(title.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return top;
}

void append(GtkWidget* menu, GtkWidget* widget) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget); }
void separator(GtkWidget* menu) { append(menu, gtk_separator_menu_item_new()); }

// Reads the state GDK reports for the realized window; a window not yet realized has no GdkWindow
// and counts as not full screen.
bool is_full_screen(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Keeps the View item's label in step with the window, naming what the next click does. Returning
// FALSE lets other handlers of the event still run.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* label_item = static_cast<GtkWidget*>(data);
    bool full = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    gtk_menu_item_set_label(GTK_MENU_ITEM(label_item), full ? "Leave Full Screen" : "Enter Full Screen");
    return FALSE;
}

// Mirrors the window title into the tray: a null title, or one equal to the product name (a string
// comparison, since product is a std::string), gives an empty text, which hides the status line;
// any other title is shown as is.
void on_title(GtkWindow* window, GParamSpec*, gpointer data) {
    const char* title = gtk_window_get_title(window);
    const std::string text = title != nullptr && title != product ? title : "";
    static_cast<Lifecycle*>(data)->tray_status(text);
}

// Runs a WebKit editing command on the shell's view; an unset callback or a null view makes the
// item do nothing.
void edit(const std::function<WebKitWebView*()>& view, const char* command) {
    if (!view) return;
    if (WebKitWebView* v = view()) webkit_web_view_execute_editing_command(v, command);
}

}  // namespace

// Removes mnemonic markup only when the item uses underlines: each underscore is dropped and the
// character after it kept, so "_File" gives "File" and "a__b" gives "a_b"; a lone trailing
// underscore stays. A null label gives an empty string.
std::string plain_title(GtkMenuItem* item) {
    const char* label = gtk_menu_item_get_label(item);
    if (label == nullptr) return {};
    if (!gtk_menu_item_get_use_underline(item)) return label;
    std::string text = label, plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 1 < text.size()) ++i;  // "__" is a literal underscore
        plain += text[i];
    }
    return plain;
}

// Records the constructing thread as the main thread; menu_submenu refuses to search from any
// other.
Lifecycle::Lifecycle(Shell shell) : shell_(std::move(shell)), main_thread_(std::this_thread::get_id()) {}

// Drops the one reference this object holds on each: the sunk floating references of the two menus
// and the full ones from app_indicator_new and gtk_accel_group_new.
Lifecycle::~Lifecycle() {
    if (tray_) g_object_unref(tray_);
    if (tray_menu_) g_object_unref(tray_menu_);
    if (menu_bar_) g_object_unref(menu_bar_);
    if (accelerators_) g_object_unref(accelerators_);
}

// Either icon file failing only logs: with no SVG the indicator asks for a stock icon name
// instead, and the PNG is attempted only after the SVG succeeded.
plinth::Result<void> Lifecycle::tray_install(const std::string& icon_folder) {
    // A symbolic icon: the tray host draws it in the panel's own colour, on dark panels and light.
    const std::string icon_name = product + "-tray-symbolic";
    const std::filesystem::path folder(icon_folder);
    auto drawn = write_tray_icon((folder / (icon_name + ".svg")).string());
    if (!drawn) log::host("the tray icon could not be drawn, so it shows a stock image: " + drawn.error());
    // GTK's own status icon, where no tray host runs, takes this picture before the SVG; without
    // it GTK loads librsvg to draw the SVG, for nothing anyone sees.
    else if (auto pictured = write_tray_picture((folder / (icon_name + ".symbolic.png")).string()); !pictured)
        log::host(pictured.error());

    // Sunk so this object holds a reference of its own, released in the destructor whether or not
    // the indicator is made.
    tray_menu_ = gtk_menu_new();
    g_object_ref_sink(tray_menu_);
    // Says, not does: a line of text that shows only while there is something to say.
    tray_status_ = gtk_menu_item_new_with_label("");
    // Insensitive, so it reads as a line of text and clicking it does nothing.
    gtk_widget_set_sensitive(tray_status_, FALSE);
    tray_status_line_ = gtk_separator_menu_item_new();
    for (GtkWidget* widget : {tray_status_, tray_status_line_}) {
        // no_show_all keeps the show_all below from showing these two; only tray_status decides
        // whether they are seen.
        gtk_widget_set_no_show_all(widget, TRUE);
        append(tray_menu_, widget);
    }
    append(tray_menu_, item("Show " + product, [this] { tray_clicked("show"); }));
    separator(tray_menu_);
    append(tray_menu_, item("Quit " + product, [this] { tray_clicked("exit"); }));
    gtk_widget_show_all(tray_menu_);

    // The indicator looks the icon name up in icon_folder; the stock name is used when the SVG
    // could not be written.
    tray_ = app_indicator_new_with_path("main", drawn ? icon_name.c_str() : "application-x-executable",
                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder.c_str());
    if (tray_ == nullptr) return plinth::fail("could not make the tray icon");
    app_indicator_set_title(tray_, product.c_str());
    app_indicator_set_menu(tray_, GTK_MENU(tray_menu_));
    app_indicator_set_status(tray_, APP_INDICATOR_STATUS_ACTIVE);
    // Fills the status line from the current title when a window already exists; later changes
    // arrive through on_title once attach has connected it.
    if (GtkWindow* window = shell_.main_window ? shell_.main_window() : nullptr) on_title(window, nullptr, this);
    return {};
}

void Lifecycle::tray_status(const std::string& text) {
    // Title changes can arrive before the tray is installed or after it failed to be made; then
    // there is nothing to update.
    if (tray_ == nullptr) return;
    app_indicator_set_title(tray_, text.empty() ? product.c_str() : text.c_str());
    gtk_menu_item_set_label(GTK_MENU_ITEM(tray_status_), text.c_str());
    // An empty text hides both the line and its separator, so the menu then starts with the Show
    // item.
    for (GtkWidget* widget : {tray_status_, tray_status_line_}) gtk_widget_set_visible(widget, !text.empty());
}

// Builds six top-level menus in order: the product's, File, Edit, View, Window and Help. Items for
// the page go through menu_clicked; the others act on the window directly. It always returns
// success.
plinth::Result<void> Lifecycle::menu_install() {
    accelerators_ = gtk_accel_group_new();
    menu_bar_ = gtk_menu_bar_new();
    // Sunk so the bar's reference belongs to this object; packing it into the window's box in
    // attach adds the box's own.
    g_object_ref_sink(menu_bar_);
    GtkWidget* m;

    m = gtk_menu_new();
    append(m, item("About " + product, [this] { menu_clicked("about"); }));
    separator(m);
    GtkWidget* settings = item("Settings\u2026", [this] { menu_clicked("settings"); });
    bind(settings, accelerators_, GDK_KEY_comma, GDK_CONTROL_MASK);
    append(m, settings);
    separator(m);
    // Hides directly rather than through a close request, and drops the taskbar entry, as a close
    // outside full screen does.
    GtkWidget* hide = item("Hide " + product, [this] {
        if (GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr) {
            gtk_widget_hide(GTK_WIDGET(w));
            dock(false);
        }
    });
    bind(hide, accelerators_, GDK_KEY_h, GDK_CONTROL_MASK);
    append(m, hide);
    separator(m);
    // Quit bypasses the close path and asks the shell to end the program.
    GtkWidget* quit = item("Quit " + product, [this] { lifecycle_exit(); });
    bind(quit, accelerators_, GDK_KEY_q, GDK_CONTROL_MASK);
    append(m, quit);
    top_level(menu_bar_, product, m);

    m = gtk_menu_new();
    GtkWidget* open = item("Open\u2026", [this] { menu_clicked("open"); });
    bind(open, accelerators_, GDK_KEY_o, GDK_CONTROL_MASK);
    append(m, open);
    separator(m);
    // Goes through gtk_window_close, so the close request reaches the shell, which hands it to
    // window_close_requested to leave full screen or hide.
    GtkWidget* close = item("Close Window", [this] {
        if (GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr) gtk_window_close(w);
    });
    bind(close, accelerators_, GDK_KEY_w, GDK_CONTROL_MASK);
    append(m, close);
    top_level(menu_bar_, "_File", m);

    struct EditItem {
        const char* title;
        const char* command;
        guint key;
        GdkModifierType mods;
    };
    m = gtk_menu_new();
    const GdkModifierType ctrl = GDK_CONTROL_MASK;
    const GdkModifierType ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // The Edit items carry keys for display only, and a null title stands for a separator. Each
    // item runs its command on whatever view the shell returns at the moment of the click.
    for (const EditItem& e : {EditItem{"Undo", WEBKIT_EDITING_COMMAND_UNDO, GDK_KEY_z, ctrl},
                              EditItem{"Redo", WEBKIT_EDITING_COMMAND_REDO, GDK_KEY_z, ctrl_shift},
                              EditItem{nullptr, nullptr, 0, ctrl},
                              EditItem{"Cut", WEBKIT_EDITING_COMMAND_CUT, GDK_KEY_x, ctrl},
                              EditItem{"Copy", WEBKIT_EDITING_COMMAND_COPY, GDK_KEY_c, ctrl},
                              EditItem{"Paste", WEBKIT_EDITING_COMMAND_PASTE, GDK_KEY_v, ctrl},
                              EditItem{"Select All", WEBKIT_EDITING_COMMAND_SELECT_ALL, GDK_KEY_a, ctrl}}) {
        if (e.title == nullptr) {
            separator(m);
            continue;
        }
        const char* command = e.command;
        // The command pointer is copied into the lambda because `e` refers into the temporary
        // list, which ends with the loop.
        GtkWidget* widget = item(e.title, [this, command] { edit(shell_.view, command); });
        show_keys(widget, e.key, e.mods);
        append(m, widget);
    }
    top_level(menu_bar_, "_Edit", m);

    m = gtk_menu_new();
    // Kept so attach can hand it to on_window_state for relabeling; the toggle reads the real
    // window state rather than the label.
    full_screen_item_ = item("Enter Full Screen", [this] {
        GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr;
        if (w == nullptr) return;
        if (is_full_screen(w))
            gtk_window_unfullscreen(w);
        else
            gtk_window_fullscreen(w);
    });
    // F11 with no modifier, the only accelerator here without Control.
    bind(full_screen_item_, accelerators_, GDK_KEY_F11, GdkModifierType(0));
    append(m, full_screen_item_);
    top_level(menu_bar_, "_View", m);

    m = gtk_menu_new();
    GtkWidget* minimize = item("Minimize", [this] {
        if (GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr) gtk_window_iconify(w);
    });
    bind(minimize, accelerators_, GDK_KEY_m, GDK_CONTROL_MASK);
    append(m, minimize);
    append(m, item("Maximize", [this] {
        GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr;
        if (w == nullptr) return;
        if (gtk_window_is_maximized(w))
            gtk_window_unmaximize(w);
        else
            gtk_window_maximize(w);
    }));
    separator(m);
    // Presents the window only if it is already visible; a hidden window stays hidden, unlike with
    // bring_forward.
    append(m, item("Bring All to Front", [this] {
        if (GtkWindow* w = shell_.main_window ? shell_.main_window() : nullptr)
            if (gtk_widget_get_visible(GTK_WIDGET(w))) gtk_window_present(w);
    }));
    top_level(menu_bar_, "_Window", m);

    m = gtk_menu_new();
    append(m, item(product + " Help", [this] { menu_clicked("help"); }));
    top_level(menu_bar_, "_Help", m);

    // The page turns the Edit items on and off as the focus and the selection change; until it
    // has, they are off.
    if (GtkMenuShell* edit_menu = menu_submenu("Edit")) {
        // This runs during install on the constructing thread, so menu_submenu finds the Edit
        // submenu by its plain title; every child except the separator is turned off.
        GList* children = gtk_container_get_children(GTK_CONTAINER(edit_menu));
        for (GList* c = children; c; c = c->next)
            if (!GTK_IS_SEPARATOR_MENU_ITEM(c->data)) gtk_widget_set_sensitive(GTK_WIDGET(c->data), FALSE);
        g_list_free(children);
    }
    // Shows every item, including the insensitive Edit ones, before the bar is packed into any
    // window.
    gtk_widget_show_all(menu_bar_);
    return {};
}

// pack_start places the bar after children already packed at the start; the reorder moves it to
// index 0 so it sits above the page.
void Lifecycle::attach(GtkWindow* window, GtkBox* box) {
    if (menu_bar_ != nullptr && box != nullptr) {
        gtk_box_pack_start(box, menu_bar_, FALSE, FALSE, 0);
        gtk_box_reorder_child(box, menu_bar_, 0);
    }
    if (accelerators_ != nullptr) gtk_window_add_accel_group(window, accelerators_);
    // From here on, every title change updates the tray through on_title.
    g_signal_connect(window, "notify::title", G_CALLBACK(on_title), this);
    if (full_screen_item_ != nullptr)
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), full_screen_item_);
}

GtkMenuShell* Lifecycle::menu_submenu(const std::string& title) const {
    // Null off the main thread or before menu_install; otherwise the submenu of the first
    // top-level item whose plain title equals `title` exactly, case included.
    if (std::this_thread::get_id() != main_thread_ || menu_bar_ == nullptr) return nullptr;
    GtkMenuShell* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_bar_));
    for (GList* c = children; c && !found; c = c->next) {
        GtkMenuItem* top = GTK_MENU_ITEM(c->data);
        if (plain_title(top) != title) continue;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(top)) found = GTK_MENU_SHELL(sub);
        // The first title match ends the search even if that item has no submenu, which then gives
        // null.
        break;
    }
    g_list_free(children);
    return found;
}

// Fails with "no menu X" when the menu is not found, including off the main thread, and "no item Y
// in X" when no item matches; separators never match. For example ("Edit", "copy") fails because
// titles match case-sensitively.
plinth::Result<void> Lifecycle::menu_enable(const std::string& menu, const std::string& item_title, bool enabled) {
    GtkMenuShell* sub = menu_submenu(menu);
    if (sub == nullptr) return plinth::fail("no menu " + menu);
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList* c = children; c && !found; c = c->next)
        if (GTK_IS_MENU_ITEM(c->data) && !GTK_IS_SEPARATOR_MENU_ITEM(c->data) &&
            plain_title(GTK_MENU_ITEM(c->data)) == item_title)
            found = GTK_WIDGET(c->data);
    g_list_free(children);
    if (found == nullptr) return plinth::fail("no item " + item_title + " in " + menu);
    gtk_widget_set_sensitive(found, enabled);
    return {};
}

// Only the taskbar entry changes: skip_taskbar_hint is set to the opposite of `shown`. With no
// window it only logs.
void Lifecycle::dock(bool shown) {
    GtkWindow* window = shell_.main_window ? shell_.main_window() : nullptr;
    if (window == nullptr) {
        log::host("the activation policy did not change: there is no window");
        return;
    }
    gtk_window_set_skip_taskbar_hint(window, !shown);
}

void Lifecycle::bring_forward() {
    // Does nothing until the window has been revealed, so items and tray clicks before then leave
    // the window as it is.
    if (shell_.revealed == nullptr || !shell_.revealed->get()) return;
    GtkWindow* window = shell_.main_window ? shell_.main_window() : nullptr;
    if (window == nullptr) return;
    // The taskbar entry comes back, then the window is shown and un-minimized, then presented so
    // it is raised and focused.
    dock(true);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_deiconify(window);
    // Without a user event to go by (a tray click over D-Bus, a handoff), the window manager's
    // focus-stealing guard wants the X server's time.
    guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    // gtk_get_current_event_time gives GDK_CURRENT_TIME outside an event handler; on X11 the
    // server's current time replaces it, while other backends pass it on unchanged.
    if (time == GDK_CURRENT_TIME && native != nullptr && GDK_IS_X11_WINDOW(native))
        time = gdk_x11_get_server_time(native);
#endif
    gtk_window_present_with_time(window, time);
}

void Lifecycle::lifecycle_exit() {
    if (shell_.exit) shell_.exit();
}

bool Lifecycle::window_close_requested(GtkWindow* window) {
    // Both branches answer true, so the window is never destroyed here. A full-screen window only
    // leaves full screen; it stays visible and keeps its taskbar entry.
    if (is_full_screen(window)) {
        gtk_window_unfullscreen(window);
        return true;
    }
    gtk_widget_hide(GTK_WIDGET(window));
    dock(false);
    return true;
}

void Lifecycle::menu_clicked(const std::string& id) {
    // about, settings and open bring the window forward, then tell the page; help only tells the
    // page; other ids do nothing. The event is sent even when bring_forward did nothing before
    // reveal.
    if (id == "about" || id == "settings" || id == "open") {
        bring_forward();
        if (shell_.emit_menu) shell_.emit_menu(id);
    } else if (id == "help") {
        if (shell_.emit_menu) shell_.emit_menu(id);
    }
}

// Only "show" and "exit" do anything; every other id is ignored.
void Lifecycle::tray_clicked(const std::string& id) {
    if (id == "show")
        bring_forward();
    else if (id == "exit")
        lifecycle_exit();
}

}  // namespace host::lifecycle
