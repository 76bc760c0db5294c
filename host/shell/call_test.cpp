/*
 * Tests the bridge's pure request logic. It checks which web-view requests become calls, with
 * which name and arguments, and which are refused, with which status and text. It also covers how
 * origin paths map to embedded page files and content types, and which URIs the view keeps or
 * hands to the browser. Each table-driven loop streams the URI on failure, so a failing row names
 * itself.
 */
#include "call.hpp"

#include <gtest/gtest.h>

using namespace host;

namespace {

// This is the origin app_origin builds from the product name; the expected refusal texts below
// repeat it.
const std::string origin = "tolvane://localhost";

TEST(ReadCall, TakesTheNameAndArgumentsOfACallFromTheAppsOrigin) {
    struct Case {
        const char* uri;
        std::string body;
        const char* name;
        shell::Json args;
    };
    // An empty body and the body "null" both give null args, while "{}" gives an empty object. The
    // rows also cover a percent-escaped name and a query left off the name.
    const Case cases[] = {
        {"ipc://localhost/paths_status", "", "paths_status", nullptr},
        {"ipc://localhost/paths_status", "{}", "paths_status", shell::Json::object()},
        {"ipc://localhost/disk_read", R"({"path":"/tmp/x"})", "disk_read", {{"path", "/tmp/x"}}},
        {"ipc://localhost/plugin%3Awindow%7Cshow", "{}", "plugin:window|show", shell::Json::object()},
        {"ipc://localhost/engine_take?x=1", "null", "engine_take", nullptr},
    };
    for (const auto& c : cases) {
        auto read = shell::read_call(origin, c.uri, c.body);
        // On an unexpected refusal, the refusal's own text is printed beside the URI to show which
        // check fired.
        ASSERT_TRUE(std::holds_alternative<shell::Call>(read)) << c.uri << ": " << std::get<shell::Refusal>(read).text;
        EXPECT_EQ(std::get<shell::Call>(read).name, c.name);
        EXPECT_EQ(std::get<shell::Call>(read).args, c.args);
    }
}

TEST(ReadCall, RefusesForeignOriginsMalformedCallsAndOversizedBodies) {
    struct Case {
        std::optional<std::string_view> origin;
        std::string uri;
        std::string body;
        int status;
        std::string text;
    };
    // One byte over max_body, so the 413 branch is reached; its text spells out the limit as
    // 67108864 bytes.
    const std::string huge(shell::max_body + 1, ' ');
    const Case cases[] = {
        {std::nullopt, "ipc://localhost/paths_status", "", 403, "calls are accepted only from tolvane://localhost"},
        {"null", "ipc://localhost/paths_status", "", 403, "calls are accepted only from tolvane://localhost"},
        {"https://tolvane.example", "ipc://localhost/paths_status", "", 403,
         "calls are accepted only from tolvane://localhost"},
        {"tolvane://localhost.evil", "ipc://localhost/paths_status", "", 403,
         "calls are accepted only from tolvane://localhost"},
        {origin, "ipc://elsewhere/paths_status", "", 404, "not a call: ipc://elsewhere/paths_status"},
        {origin, "ipc://localhost/", "", 400, "not a command name: "},
        {origin, "ipc://localhost/bad%zz", "", 400, "not a command name: bad%zz"},
        {origin, "ipc://localhost/cut%4", "", 400, "not a command name: cut%4"},
        {origin, "ipc://localhost/paths_status", "{not json", 400, "paths_status: the arguments are not JSON"},
        {origin, "ipc://localhost/disk_write", huge, 413, "disk_write: the arguments are larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        auto read = shell::read_call(c.origin, c.uri, c.body);
        ASSERT_TRUE(std::holds_alternative<shell::Refusal>(read)) << c.uri;
        EXPECT_EQ(std::get<shell::Refusal>(read).status, c.status) << c.uri;
        EXPECT_EQ(std::get<shell::Refusal>(read).text, c.text);
    }
}

// The resource paths are only mapped here; nothing is read from the embedded resources.
TEST(PageResource, MapsTheOriginsPathsIntoThePageFolderOnly) {
    EXPECT_EQ(shell::page_resource("/"), "/page/index.html");
    EXPECT_EQ(shell::page_resource("/index.html"), "/page/index.html");
    EXPECT_EQ(shell::page_resource("/assets/index-1a2b.js"), "/page/assets/index-1a2b.js");
    // A ".." or "//" anywhere in the path is refused, so no lookup leaves the page folder.
    EXPECT_EQ(shell::page_resource("/../shell/bridge.js"), std::nullopt);
    EXPECT_EQ(shell::page_resource("//shell/bridge.js"), std::nullopt);
    EXPECT_EQ(shell::content_type("/page/assets/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(shell::content_type("/page/fonts/inter.woff2"), "font/woff2");
    EXPECT_EQ(shell::content_type("/page/x.unknown"), "application/octet-stream");
}

TEST(Navigation, KeepsTheViewOnItsOwnOriginAndHandsOnlyWebLinksToTheBrowser) {
    struct Case {
        const char* uri;
        bool stays;
        bool browser;
    };
    const Case cases[] = {
        {"tolvane://localhost/index.html", true, false},
        {"tolvane://localhost", true, false},
        {"about:blank", true, false},
        {"tolvane://localhost.evil.example/index.html", false, false},
        {"tolvane://localhost@evil.example/", false, false},
        {"https://tolvane.example/help", false, true},
        {"HTTP://tolvane.example/", false, true},
        {"mailto:someone@tolvane.example", false, true},
        {"file:///etc/passwd", false, false},
        {"ipc://localhost/paths_status", false, false},
        {"javascript:alert(1)", false, false},
        {"https://", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::stays_in_view(c.uri), c.stays) << c.uri;
        EXPECT_EQ(shell::opens_in_browser(c.uri), c.browser) << c.uri;
    }
}

}  // namespace
