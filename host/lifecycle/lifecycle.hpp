// The program's life around its window: the menu bar, the tray icon and its menu, closing the
// window only hides it, and bringing it forward again from the tray, the menus or an arrival.
// Items that need the page do nothing here but bring the window forward and tell the page, through
// the application event "menu", which item it was.
//
// Everything here runs on the main thread.
#pragma once

#include <window/revealed.hpp>

#include <plinth/result.hpp>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <thread>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _AppIndicator AppIndicator;

namespace host::lifecycle {

// What the lifecycle asks of the shell, which owns the application, the window and the view.
struct Shell {
    std::function<GtkWindow*()> main_window;              // the window "main", or null
    std::function<WebKitWebView*()> view;                 // where the Edit items act
    std::function<void(const std::string&)> emit_menu;    // the application event "menu"
    std::function<void()> exit;                           // end the program with status 0
    window::Revealed* revealed = nullptr;
};

class Lifecycle {
public:
    explicit Lifecycle(Shell shell);
    ~Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // Builds the tray icon with its menu; the icon is written by the program and kept in `icon_folder`.
    plinth::Result<void> tray_install(const std::string& icon_folder);
    // Builds the menu bar; the window gets it with `attach`.
    plinth::Result<void> menu_install();
    // Puts the menu bar at the top of `box` inside `window` and binds the accelerators to the
    // window. The shell hands the window's close requests to `window_close_requested`.
    void attach(GtkWindow* window, GtkBox* box);

    GtkMenuShell* menu_bar() const { return menu_bar_ ? GTK_MENU_SHELL(menu_bar_) : nullptr; }
    GtkMenuShell* tray_menu() const { return tray_menu_ ? GTK_MENU_SHELL(tray_menu_) : nullptr; }
    AppIndicator* tray() const { return tray_; }

    // The submenu of the top-level menu titled exactly `title`; none off the main thread.
    GtkMenuShell* menu_submenu(const std::string& title) const;
    plinth::Result<void> menu_enable(const std::string& menu, const std::string& item, bool enabled);

    void bring_forward();
    // The taskbar entry stands in for the Dock icon.
    void dock(bool shown);
    void lifecycle_exit();

    // The handler of the window's close request: leave full screen, or hide. Answers true: the
    // window is never destroyed by the user.
    bool window_close_requested(GtkWindow* window);

    // The line at the top of the tray's menu, hidden while empty: the window's title when it says
    // more than the product's name (the page puts the overall rates there while anything moves).
    void tray_status(const std::string& text);

    // A menu-bar or tray item by its id.
    void menu_clicked(const std::string& id);
    void tray_clicked(const std::string& id);

private:
    Shell shell_;
    std::thread::id main_thread_;
    GtkWidget* menu_bar_ = nullptr;
    GtkWidget* tray_menu_ = nullptr;
    GtkWidget* tray_status_ = nullptr;
    GtkWidget* tray_status_line_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    GtkWidget* full_screen_item_ = nullptr;
    AppIndicator* tray_ = nullptr;
};

// Menu titles carry mnemonics ("_File"); what the page names is the title without them.
std::string plain_title(GtkMenuItem* item);

}  // namespace host::lifecycle
