/*
 * Normalizes the arguments that reach the running copy. handed_over_args runs in the copy that
 * hands over. It drops the program's own flags and anchors relative names to that copy's working
 * folder. It leaves options, absolute paths and anything with a URI scheme alone. opened then
 * turns each file: link that names the local host into a decoded path, and passes every other text
 * through unchanged.
 */
#include "opened.hpp"

#include <plinth/utf8.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace host::instance {

namespace {

// "scheme:" at the start, as a URI has it.
bool has_scheme(const std::string& text) {
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// Gives the value of one hexadecimal digit in either case, or -1, which local_path uses to keep a
// malformed escape as literal text.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> local_path(const std::string& link) {
    if (link.size() < 5) return std::nullopt;
    std::string scheme = link.substr(0, 5);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "file:") return std::nullopt;
    std::string rest = link.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        std::size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A "%" decodes only when two hex digits follow it, so "%zz" or a "%4" at the very end is
        // copied byte for byte.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        } else {
            bytes += rest[i];
        }
    }
    if (bytes.find('\0') != std::string::npos) return std::nullopt;  // no path can hold it
    return plinth::lossy_utf8(bytes);
}

}  // namespace

std::vector<std::string> opened(const std::vector<std::string>& links) {
    std::vector<std::string> texts;
    for (const std::string& link : links) texts.push_back(local_path(link).value_or(link));
    return texts;
}

bool is_own_flag(const std::string& arg) {
    return arg == "--update" || arg == "--login" || arg == "--automation";
}

std::vector<std::string> handed_over_args(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> handed;
    for (const std::string& arg : args) {
        if (is_own_flag(arg)) continue;
        if (arg.empty() || arg[0] == '/' || arg[0] == '-' || has_scheme(arg))
            handed.push_back(arg);
        else
            handed.push_back((std::filesystem::path(cwd) / arg).string());
    }
    return handed;
}

}  // namespace host::instance
