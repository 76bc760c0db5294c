/*
 * Decides, in plain string work with no GTK, what the bridge does with a web-view request and
 * where the view may go. read_call checks the origin, the URI prefix, the decoded name and the
 * body size, in that order, before it parses any JSON. The other functions map origin paths to
 * embedded page files, pick a content type by suffix, give the page's policy string, and sort
 * navigation targets into kept, browser, or neither.
 */
#include "call.hpp"

#include <tolvane/config.hpp>

#include <cctype>

namespace host::shell {

std::string app_scheme() { return std::string(tolvane::config::product_name); }
std::string app_origin() { return app_scheme() + "://localhost"; }

namespace {

constexpr std::string_view call_prefix = "ipc://localhost/";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // A '%' needs two more characters. In "cut%4" (size 5), the '%' sits at index 3, so i + 2
        // = 5 reaches the end and the name is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two hex digits make one byte, either case: "%3A" gives 3*16+10 = 58, a colon, so
        // "plugin%3Awindow%7Cshow" reads as "plugin:window|show".
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

}  // namespace

std::variant<Call, Refusal> read_call(std::optional<std::string_view> origin, std::string_view uri,
                                      std::string_view body) {
    // Only the page itself may call: a foreign frame, or the view after it somehow left the app's
    // origin, is refused before anything else is looked at.
    if (!origin || *origin != app_origin())
        return Refusal{403, "calls are accepted only from " + app_origin()};
    if (uri.substr(0, call_prefix.size()) != call_prefix) return Refusal{404, "not a call: " + std::string(uri)};
    std::string_view encoded = uri.substr(call_prefix.size());
    // The query or fragment is cut before decoding, so "engine_take?x=1" names engine_take.
    if (auto query = encoded.find_first_of("?#"); query != std::string_view::npos) encoded = encoded.substr(0, query);
    auto name = percent_decoded(encoded);
    // Decoding can yield a NUL byte from "%00"; that is refused along with an empty name or a bad
    // escape.
    if (!name || name->empty() || name->find('\0') != std::string::npos)
        return Refusal{400, "not a command name: " + std::string(encoded)};
    // The size is checked before parsing; max_body is 64 << 20 = 67108864 bytes.
    if (body.size() > max_body)
        return Refusal{413, *name + ": the arguments are larger than " + std::to_string(max_body) + " bytes"};

    // Args start as null, so an empty body leaves them null; the body "null" also parses to null.
    Call call{*name, nullptr};
    if (!body.empty()) {
        // With exceptions off, bad JSON yields a discarded value instead of throwing.
        call.args = Json::parse(body.begin(), body.end(), nullptr, false);
        if (call.args.is_discarded()) return Refusal{400, *name + ": the arguments are not JSON"};
    }
    return call;
}

bool stays_in_view(std::string_view uri) {
    std::string origin = app_origin();
    return uri == origin || uri.substr(0, origin.size() + 1) == origin + "/" || uri == "about:blank" ||
           uri == "about:srcdoc";
}

bool opens_in_browser(std::string_view uri) {
    for (std::string_view scheme : {"https://", "http://", "mailto:"}) {
        if (uri.size() <= scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(uri[i])) == scheme[i];
        if (same) return true;
    }
    return false;
}

std::string content_security_policy() {
    return "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; img-src 'self' data: blob:";
}

std::optional<std::string> page_resource(std::string_view path) {
    if (path.empty() || path == "/") return "/page/index.html";
    // Rejecting any "..", any "//", and any path without a leading '/' keeps every result under
    // /page.
    if (path.front() != '/' || path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
        return std::nullopt;
    return "/page" + std::string(path);
}

std::string content_type(std::string_view resource) {
    struct Type {
        std::string_view extension, type;
    };
    static constexpr Type types[] = {
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
        {".svg", "image/svg+xml"},              {".png", "image/png"},
        {".woff2", "font/woff2"},               {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},  {".ico", "image/x-icon"},
    };
    // The type is matched on the resource's ending; anything unmatched is served as
    // application/octet-stream.
    for (const auto& [extension, type] : types)
        if (resource.size() >= extension.size() && resource.substr(resource.size() - extension.size()) == extension)
            return std::string(type);
    return "application/octet-stream";
}

}  // namespace host::shell
