// The login item on a freedesktop desktop: an autostart entry, tolvane.desktop in the user's
// autostart folder, that starts this program with the login argument as the session begins.
#pragma once

#include <plinth/result.hpp>

#include <string>

namespace host::login {

// The entry's path: $XDG_CONFIG_HOME (or ~/.config) joined with autostart/tolvane.desktop.
std::string autostart_entry();

// "enabled" when the entry exists and starts a program that is there; "requiresApproval" when it
// exists but is switched off (Hidden=true, or X-GNOME-Autostart-enabled=false, as the desktops'
// startup settings leave it); "notFound" when it exists but starts nothing that is there or is not a
// desktop entry; "notRegistered" when there is none. Fails only when the entry cannot be read.
plinth::Result<std::string> login_status();

// Writes the entry for `executable` whole, under a temporary name.
plinth::Result<void> login_register(const std::string& executable);

// Removes the entry; no entry is no failure.
plinth::Result<void> login_unregister();

// Opens the autostart folder (made first, if missing) with the desktop's file manager.
plinth::Result<void> login_settings();

}  // namespace host::login
