// Key files other than desktop entries (mimeapps.list and its older kin defaults.list), read with
// GLib's key-file reader, as GIO reads them.
#pragma once

#include <string>
#include <vector>

namespace host::xdg {

// The list that `key` holds in `group` of a key file's text; empty when the text is no key file (GIO
// then ignores the whole file) or has no such key.
std::vector<std::string> key_file_list(const std::string& text, const std::string& group, const std::string& key);

}  // namespace host::xdg
