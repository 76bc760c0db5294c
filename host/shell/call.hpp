// What the bridge decides before any command runs: whether a request from the web view is a call from
// the page's own origin, what it names and with which arguments. Plain C++, so it is tested directly.
#pragma once

#include "answer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace host::shell {

// The scheme the page is served from, named after the product: tolvane://localhost/index.html.
std::string app_scheme();
std::string app_origin();

// Bodies beyond this are refused unread; the largest real call is a settings file as a JSON array.
inline constexpr std::size_t max_body = 64u << 20;

struct Call {
    std::string name;
    Json args;  // null when the page sent no arguments
};

// A call answered by the bridge itself, with an HTTP status and the one-line text the page rejects with.
struct Refusal {
    int status;
    std::string text;
};

// `origin` is the request's Origin header (none when absent), `uri` the whole request URI
// (ipc://localhost/<command>), `body` the request's body.
std::variant<Call, Refusal> read_call(std::optional<std::string_view> origin, std::string_view uri,
                                      std::string_view body);

// Where the view may go: its own origin, and the empty documents frames start with.
bool stays_in_view(std::string_view uri);
// Links the user follows out of the page that the desktop's browser may open; nothing else is handed
// to the desktop, so a page cannot make it open files or programs.
bool opens_in_browser(std::string_view uri);

// The page's content security policy, sent with every page file.
std::string content_security_policy();

// Where a page file lives in the embedded resources, for a path of the app's origin ("/" is the
// entry document); nothing for paths that cannot name a page file.
std::optional<std::string> page_resource(std::string_view path);
std::string content_type(std::string_view resource);

}  // namespace host::shell
