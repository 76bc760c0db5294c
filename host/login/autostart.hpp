// The login item on a freedesktop desktop: an autostart entry, tolvane.desktop in the user's
// autostart folder, that starts this program with the login argument as the session begins.
#pragma once

#include <plinth/result.hpp>

#include <string>

namespace host::login {

// The entry's path: $XDG_CONFIG_HOME (or ~/.config) joined with autostart/tolvane.desktop.
std::string autostart_entry();

// What stands at the entry's path, for the program at `executable`:
// - "enabled": an entry that starts this program (the same file, by whatever name) with `--login`;
// - "requiresApproval": such an entry that the desktop's startup settings have switched off
//   (Hidden=true, or X-GNOME-Autostart-enabled=false);
// - "notFound": a file that is no login start of this program: the copy of the menu entry that
//   GNOME's and KDE's startup settings make under the same name (it starts the program without
//   `--login`, so with its window showing), an entry for another program, or one the desktop does
//   not load at all;
// - "notRegistered": nothing.
// Fails, with the system's words, when it cannot tell whether a file is there, or cannot read it.
plinth::Result<std::string> login_status(const std::string& executable);

// Writes the entry for `executable` whole, under a temporary name.
plinth::Result<void> login_register(const std::string& executable);

// Removes the entry; no entry is no failure.
plinth::Result<void> login_unregister();

// Opens the autostart folder (made first, if missing) with the desktop's file manager.
plinth::Result<void> login_settings();

}  // namespace host::login
