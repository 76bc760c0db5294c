// The shell's GTK side, shared by its own files and by the few host modules that must show something
// (lifecycle, window, dialog). WebKit stays in webview.cpp; here it is only named.
#pragma once

#include "shell.hpp"

#include <gtk/gtk.h>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace host::shell {

struct App::Native {
    Options options;
    Hooks hooks;
    GtkApplication* application = nullptr;
    GtkWindow* window = nullptr;  // the window `main`; null until made, or when it could not be
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    GtkBox* content = nullptr;  // the window's vertical box: the view, and a menu bar above it when there is one
    bool exit_requested = false;
    bool first_call_seen = false;
};

// The facilities of the shell that the page may use, called as "plugin:<area>|<name>". Answers false
// when `name` is not one of them.
bool call_facility(App& app, const std::string& name, const Json& args, Respond& respond);

// webview.cpp
plinth::Result<void> make_main_window(App& app, const std::string& data_folder);
void emit_to_page(App& app, std::string_view name, const Json& payload);

}  // namespace host::shell
