/*
 * Builds Exec values and desktop entries and puts them on disk. exec_line quotes each word of a
 * command. write_entry renders the keys through GKeyFile, reloads that text with parse_entry to
 * confirm that GLib would start exactly the requested command, and only then hands it to
 * write_file, which makes the folder before writing.
 */
#include "write.hpp"

#include "entry.hpp"
#include "glib_memory.hpp"

#include <disk/disk.hpp>

#include <glib.h>

#include <cstdint>
#include <filesystem>

namespace host::xdg {

namespace {

// True only for a two-character word made of "%" and one of the listed letters, such as "%U"; "%%"
// and "%x" are not field codes and fall through to the "%" check below.
bool field_code(const std::string& word) {
    return word.size() == 2 && word[0] == '%' && std::string("fFuUdDnNickvm").find(word[1]) != std::string::npos;
}

// Joins the words with single spaces, unquoted, for readable error messages.
std::string shown(const std::vector<std::string>& command) {
    std::string text;
    for (const auto& word : command) text += (text.empty() ? "" : " ") + word;
    return text;
}

}  // namespace

plinth::Result<void> write_file(const std::string& path, const std::string& text) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return plinth::fail("could not make " + folder + ": " + plinth::os_error(error.value()).text);
    auto written = disk::write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    if (!written) return plinth::fail("could not write " + path + ": " + written.error());
    return {};
}

plinth::Result<std::string> exec_line(const std::vector<std::string>& command) {
    // Any of these characters forces the word into double quotes; an empty word is quoted too and
    // becomes "".
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string line;
    for (const auto& word : command) {
        if (!line.empty()) line += ' ';
        if (field_code(word)) {
            line += word;
            continue;
        }
        for (unsigned char c : word)
            if (c < 0x20 || c == 0x7f) return plinth::fail("a control character can't stand in a desktop entry's Exec line");
        if (word.find('%') != std::string::npos)
            return plinth::fail("a desktop entry can't run a path with \"%\" in it: " + word);
        if (!word.empty() && word.find_first_of(reserved) == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        for (char c : word) {
            // Inside double quotes these four characters take a backslash, so the word a$b is
            // written as "a\$b" with its quotes.
            if (c == '"' || c == '`' || c == '$' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

plinth::Result<void> write_entry(const std::string& path, const Keys& keys, const std::vector<std::string>& command) {
    Owned<GKeyFile> file(g_key_file_new());
    for (const auto& [key, value] : keys) g_key_file_set_string(file.get(), "Desktop Entry", key.c_str(), value.c_str());
    Owned<gchar> data(g_key_file_to_data(file.get(), nullptr, nullptr));
    std::string text(data.get());

    // The check GLib makes when it loads the file, made before anything reaches the disk.
    auto loaded = parse_entry(text);
    if (!loaded) return plinth::fail("the desktop would not load the entry for " + path + ": it can't start " + shown(command));
    // Keys carries its own Exec apart from `command`, so a word-by-word comparison catches an Exec
    // that loads fine but runs something else.
    if (loaded->command != command)
        return plinth::fail("the entry for " + path + " would run " + shown(loaded->command) + " instead of " + shown(command));

    auto before = disk::read(path);
    // A file that already holds the same text is left untouched; when the read fails, the file is
    // simply written.
    if (before && std::string(before->begin(), before->end()) == text) return {};
    return write_file(path, text);
}

}  // namespace host::xdg
