#include "entry.hpp"

#include <disk/disk.hpp>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace host::xdg {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += next;
        }
    }
    return out;
}

bool field_code(const std::string& word) {
    return word.size() == 2 && word[0] == '%' && std::string("fFuUdDnNickvm").find(word[1]) != std::string::npos;
}

std::string undouble_percent(const std::string& word) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
    }
    return out;
}

std::optional<std::string> on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = folder + "/" + name;
        if (executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

bool executable_file(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

std::optional<std::map<std::string, std::string>> read_entry(const std::string& text) {
    std::map<std::string, std::string> keys;
    bool found = false;
    bool inside = false;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string clean = trim(line);
        if (clean.empty() || clean.front() == '#') continue;
        if (clean.front() == '[') {
            inside = clean == "[Desktop Entry]";
            found = found || inside;
            continue;
        }
        auto equals = clean.find('=');
        if (!inside || equals == std::string::npos) continue;
        keys.emplace(trim(clean.substr(0, equals)), unescape(trim(clean.substr(equals + 1))));
    }
    if (!found) return std::nullopt;
    return keys;
}

plinth::Result<std::optional<std::map<std::string, std::string>>> load_entry(const std::string& path) {
    auto bytes = disk::read(path);
    if (!bytes) return std::move(bytes).take_error();
    return read_entry(std::string(bytes->begin(), bytes->end()));
}

std::optional<std::vector<std::string>> split_exec(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == '"') {
            in_word = true;
            for (++i;; ++i) {
                if (i >= exec.size()) return std::nullopt;
                if (exec[i] == '"') break;
                if (exec[i] == '\\' && i + 1 < exec.size() && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) ++i;
                word += exec[i];
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    std::vector<std::string> kept;
    for (const auto& w : words)
        if (!field_code(w)) kept.push_back(undouble_percent(w));
    if (kept.empty()) return std::nullopt;
    return kept;
}

plinth::Result<std::string> exec_argument(const std::string& argument) {
    for (unsigned char c : argument)
        if (c < 0x20 || c == 0x7f) return plinth::fail("a control character can't stand in a desktop entry's Exec line");
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted = argument;
    if (argument.empty() || argument.find_first_of(reserved) != std::string::npos) {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string written;
    for (char c : quoted) {
        if (c == '%') written += "%%";
        else if (c == '\\') written += "\\\\";
        else written += c;
    }
    return written;
}

std::optional<std::string> find_entry(const std::vector<std::string>& application_folders, const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") return std::nullopt;
    std::vector<std::string> names{id};
    std::string variant = id;
    for (auto dash = variant.find('-'); dash != std::string::npos; dash = variant.find('-', dash + 1)) {
        variant[dash] = '/';
        names.push_back(variant);
    }
    std::error_code ignored;
    for (const auto& folder : application_folders)
        for (const auto& name : names)
            if (fs::is_regular_file(folder + "/" + name, ignored)) return folder + "/" + name;
    return std::nullopt;
}

std::optional<std::string> program_of(const std::map<std::string, std::string>& entry) {
    auto hidden = entry.find("Hidden");
    if (hidden != entry.end() && hidden->second == "true") return std::nullopt;
    auto exec = entry.find("Exec");
    if (exec == entry.end()) return std::nullopt;
    auto words = split_exec(exec->second);
    if (!words) return std::nullopt;
    const std::string& program = words->front();
    std::optional<std::string> found;
    if (program.find('/') == std::string::npos) found = on_path(program);
    else if (program.front() == '/' && executable_file(program)) found = program;
    if (!found) return std::nullopt;
    return resolved(*found);
}

}  // namespace host::xdg
