/*
 * Adapts the dispatcher's panel commands to the panels: each passes its arguments through
 * unchanged and adds a window getter built from the context's app.
 */
#include "commands.hpp"

#include "dialog.hpp"

#include <shell/native.hpp>

namespace host::dialog {

namespace {

// Read on the main thread, when the chooser is put up.
std::function<GtkWindow*()> window_of(run::Context& context) {
    shell::App* app = context.app;
    // Only the app pointer is captured, not the context; with no app the getter yields null, and
    // the chooser then stands without a modal parent.
    return [app]() -> GtkWindow* { return app ? app->native().window : nullptr; };
}

}  // namespace

plinth::Result<std::vector<std::string>> dialog_open_command(run::Context& context, bool folder, bool either,
                                                             bool multiple, std::string start, std::string kind,
                                                             std::vector<std::string> extensions) {
    return dialog_open(window_of(context), folder, either, multiple, start, kind, extensions);
}

plinth::Result<std::string> dialog_save_command(run::Context& context, std::string start, std::string name,
                                                std::string kind, std::vector<std::string> extensions) {
    return dialog_save(window_of(context), start, name, kind, extensions);
}

}  // namespace host::dialog
