/*
 * Loads the text through GLib's key-file reader and copies one list-valued key out as plain
 * strings.
 */
#include "key_file.hpp"

#include "glib_memory.hpp"

#include <glib.h>

namespace host::xdg {

std::vector<std::string> key_file_list(const std::string& text, const std::string& group, const std::string& key) {
    Owned<GKeyFile> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return {};
    gsize count = 0;
    gchar** values = g_key_file_get_string_list(file.get(), group.c_str(), key.c_str(), &count, nullptr);
    if (!values) return {};
    // Each string is copied here, before g_strfreev frees GLib's array and the strings in it.
    std::vector<std::string> list(values, values + count);
    g_strfreev(values);
    return list;
}

}  // namespace host::xdg
