/*
 * Adapts the window functions to the dispatcher's command shape, taking the revealed flag from the
 * context's states and the window from its app.
 */
#include "commands.hpp"

#include "window.hpp"

#include <shell/native.hpp>

namespace host::window {

plinth::Result<void> window_revealed_command(run::Context& context) {
    window_revealed(context.states.get<Revealed>());
    return {};
}

plinth::Result<std::string> window_webview_version_command(run::Context&) { return window_webview_version(); }

plinth::Result<void> window_resize_drag_command(run::Context& context, std::string edge) {
    // Without an app the drag is skipped, yet the command still succeeds.
    if (context.app != nullptr) window_resize_drag(context.app->native().window, edge);
    return {};
}

}  // namespace host::window
