// The open and save panels. A command waits on a pool thread while the main thread runs the
// chooser, modal for the window when the window can take it.
#pragma once

#include <plinth/result.hpp>

#include <functional>
#include <string>
#include <vector>

// Only named here, so callers need no GTK.
typedef struct _GtkWindow GtkWindow;

namespace host::dialog {

// What the page asked for; the same record for both panels.
struct Asked {
    bool save_panel = false;
    bool folder = false;
    bool either = false;
    bool multiple = false;
    std::string start;
    std::string name;
    std::string kind;
    std::vector<std::string> extensions;
};

// A glob that matches the extension in any case: "torrent" gives "*.[tT][oO]…".
std::string extension_pattern(const std::string& extension);

// The save panel keeps the user to the requested type: a chosen name that ends in none of the
// extensions (in any case) gets the first one added. No extensions, or only empty ones, ask for none.
std::string with_extension(const std::string& chosen, const std::vector<std::string>& extensions);

// What a save panel's chosen name becomes: `path`, with the extension `with_extension` adds, and
// whether the user must be asked first: GTK asks before a typed name that is taken is answered, but
// not about the name with the extension added, so a file there is only replaced once they agree.
struct Saving {
    std::string path;
    bool ask_first = false;
};
Saving saving_as(const std::string& chosen, const std::vector<std::string>& extensions);

// Runs on a pool thread: puts the chooser up on the main thread, for `window` when that is
// visible and not minimized, and waits for the answer. Cancelling answers the empty list.
plinth::Result<std::vector<std::string>> show(std::function<GtkWindow*()> window, const Asked& asked);

plinth::Result<std::vector<std::string>> dialog_open(std::function<GtkWindow*()> window, bool folder, bool either,
                                                     bool multiple, const std::string& start, const std::string& kind,
                                                     const std::vector<std::string>& extensions);
plinth::Result<std::string> dialog_save(std::function<GtkWindow*()> window, const std::string& start,
                                        const std::string& name, const std::string& kind,
                                        const std::vector<std::string>& extensions);

}  // namespace host::dialog
