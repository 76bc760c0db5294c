/*
 * Maps a kind name to a MIME type. A URL scheme becomes an x-scheme-handler type, and the
 * program's two own extensions are fixed. Any other extension is looked up in the globs2 files of
 * the MIME data folders, where the first folder with any match decides.
 */
#include "kind.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace host::launch {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool valid_scheme(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// The heaviest "weight:type:*.ext" line of the MIME databases' globs2 files, most important first.
std::string type_from_globs(const std::string& extension, const xdg::Base& base) {
    // Both sides are compared lowercased, so ".webm" looks for "*.webm" and also matches a
    // "*.WebM" glob.
    std::string pattern = "*" + extension;
    std::string best;
    int best_weight = -1;
    for (const auto& folder : xdg::data_folders(base, "mime")) {
        std::ifstream globs(folder + "/globs2");
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::stringstream fields(line);
            std::string weight, type, glob;
            if (!std::getline(fields, weight, ':') || !std::getline(fields, type, ':') || !std::getline(fields, glob, ':')) continue;
            if (lower(glob) != pattern) continue;
            // A weight that isn't a number counts as 0, which still beats the starting -1, so any
            // matching line can win.
            int value = std::atoi(weight.c_str());
            if (value > best_weight) {
                best_weight = value;
                best = type;
            }
        }
        // A match in an earlier folder ends the search, even if a later folder gives the extension
        // a heavier weight.
        if (!best.empty()) return best;
    }
    return best;
}

}  // namespace

plinth::Result<std::string> mime_type_of(const std::string& name, const xdg::Base& base) {
    if (name.empty() || name[0] != '.') {
        if (!valid_scheme(name)) return plinth::fail("launch: " + name + " isn't a scheme");
        return "x-scheme-handler/" + lower(name);
    }
    std::string extension = lower(name);
    if (extension == ".torrent") return std::string("application/x-bittorrent");
    if (extension == ".tolvane") return std::string("application/x-tolvane");
    // A bare "." has no extension to look up, so it fails as having no type.
    std::string type = extension.size() > 1 ? type_from_globs(extension, base) : "";
    if (type.empty()) return plinth::fail("launch: no type for " + name);
    return type;
}

}  // namespace host::launch
