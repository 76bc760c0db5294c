// The window `main` and its web view: the page served from the embedded resources under its content
// security policy, the bridge that carries the page's calls and the host's events, the lock that keeps
// the view on its own origin, and WebDriver control when the program was started for it.
#include "call.hpp"
#include "native.hpp"
#include "trace.hpp"
#include "user_agent.hpp"

#include <process/commands.hpp>
#include <tolvane/config.hpp>

#include <webkit2/webkit2.h>

#include <cstdio>
#include <sys/utsname.h>
#include <unistd.h>
#include <string>

namespace host::shell {

namespace {

// Answers a scheme request from bytes: page files carry the content security policy, bridge
// answers only Access-Control-Allow-Origin for the app's origin. The response and stream are
// released here, while the caller keeps and releases the bytes.
void finish(WebKitURISchemeRequest* request, int status, const char* type, GBytes* bytes, bool with_policy) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With the headers set whole, the Content-Type must be among them for the page to see it.
    soup_message_headers_append(headers, "Content-Type", type);
    if (with_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy().c_str());
    } else {
        // Without it the page sees only a failed load, although the command ran.
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", app_origin().c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text, bool with_policy) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    finish(request, status, "text/plain; charset=utf-8", bytes, with_policy);
    g_bytes_unref(bytes);
}

// Only URIs under the app's origin followed by a slash are looked up; anything else, a path
// page_resource maps to nothing, or a resource missing from the bundle gets a 404 that names the
// URI.
void serve_page(WebKitURISchemeRequest* request, gpointer) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = app_origin() + "/";
    auto resource = uri.rfind(prefix, 0) == 0 ? page_resource(webkit_uri_scheme_request_get_path(request))
                                              : std::nullopt;
    GBytes* bytes = resource ? g_resources_lookup_data(resource->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
                             : nullptr;
    if (!bytes) {
        finish_text(request, 404, "not found: " + uri, true);
        return;
    }
    // The content type comes from the resource name, not from the request path.
    finish(request, 200, content_type(*resource).c_str(), bytes, true);
    g_bytes_unref(bytes);
}

// Reads at most `limit` + 1 bytes, so an oversized body is known without holding all of it.
std::string read_body(WebKitURISchemeRequest* request, std::size_t limit) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char chunk[65536];
    for (;;) {
        gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        // Zero marks the end of the body and a negative count an error; both stop with what was
        // read so far.
        if (got <= 0) break;
        body.append(chunk, static_cast<std::size_t>(got));
        // The check follows the append, so the string can pass limit by most of a chunk; the
        // caller only needs its size to exceed limit.
        if (body.size() > limit) break;
    }
    g_object_unref(stream);
    return body;
}

// The first call stands for the page's first script: its poll of the engine starts at once.
void note_call(App& app, const std::string& name) {
    auto& native = app.native();
    // Only the process's first call is traced; window_revealed is traced each time it comes.
    if (!native.first_call_seen) {
        native.first_call_seen = true;
        trace_moment("the page's first call (" + name + ")");
    }
    if (name == "window_revealed") trace_moment("window_revealed");
}

// Carries a held request and its answer from whichever thread responded to the main loop;
// answer_on_main owns it and deletes it.
struct Pending {
    WebKitURISchemeRequest* request;
    Answer answer;
};

// JSON answers go out as application/json, byte answers as application/octet-stream, errors as 400
// plain text; G_SOURCE_REMOVE makes it run once for each Pending.
gboolean answer_on_main(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->answer.ok()) {
        auto& value = pending->answer.value();
        if (auto* json = std::get_if<Json>(&value)) {
            // Invalid UTF-8 in strings is replaced rather than thrown on, so a bad byte cannot
            // leave the request unfinished.
            std::string text = json->dump(-1, ' ', false, Json::error_handler_t::replace);
            GBytes* bytes = g_bytes_new(text.data(), text.size());
            finish(pending->request, 200, "application/json", bytes, false);
            g_bytes_unref(bytes);
        } else {
            auto& data = std::get<Bytes>(value).data;
            GBytes* bytes = g_bytes_new(data.data(), data.size());
            finish(pending->request, 200, "application/octet-stream", bytes, false);
            g_bytes_unref(bytes);
        }
    } else {
        finish_text(pending->request, 400, pending->answer.error(), false);
    }
    // Drops the reference serve_call took, once the request is finished.
    g_object_unref(pending->request);
    delete pending;
    return G_SOURCE_REMOVE;
}

void serve_call(WebKitURISchemeRequest* request, gpointer data) {
    App& app = *static_cast<App*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The body is read before the call is checked, since read_call needs it together with the
    // origin and URI.
    std::string body = read_body(request, max_body);

    auto read = read_call(origin ? std::optional<std::string_view>(origin) : std::nullopt, uri, body);
    // A refused call is logged and answered with the refusal's own status; no command is reached
    // and no reference is taken.
    if (auto* refusal = std::get_if<Refusal>(&read)) {
        std::fprintf(stderr, "bridge: refused %s from %s: %s\n", uri, origin ? origin : "no origin",
                     refusal->text.c_str());
        finish_text(request, refusal->status, refusal->text, false);
        return;
    }
    auto& call = std::get<Call>(read);
    note_call(app, call.name);

    // The answer may come from another thread: keep the request and finish it on this one.
    g_object_ref(request);
    // Each call of respond schedules one finish and one unref of the request, so a handler must
    // call it exactly once. On the thread that owns the default context it may run at once, inside
    // this call.
    Respond respond = [request](Answer answer) {
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, answer_on_main,
                                   new Pending{request, std::move(answer)}, nullptr);
    };
    // Names starting with "plugin:" go only to the shell's own table, never to the host's
    // commands; other names go to dispatch, and with no dispatch hook each of them counts as
    // unhandled.
    bool handled = call.name.rfind("plugin:", 0) == 0
                       ? call_facility(app, call.name, call.args, respond)
                       : app.native().hooks.dispatch && app.native().hooks.dispatch(call.name, call.args, respond);
    if (!handled) {
        // An unknown plugin name is forbidden (403) and an unknown command not found (404);
        // plugin:fs|read, for example, gets 403 with "the page may not call plugin:fs|read".
        std::string text = call.name.rfind("plugin:", 0) == 0 ? "the page may not call " + call.name
                                                                : "command " + call.name + " not found";
        finish_text(request, call.name.rfind("plugin:", 0) == 0 ? 403 : 404, text, false);
        g_object_unref(request);
    }
}

// The view stays on its own origin. Links out go to the user's browser; other schemes go nowhere,
// since a page must not make the desktop open arbitrary things.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Response decisions are left to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only plain navigations that stays_in_view accepts go ahead; a new-window request is ignored
    // even for a URI on the view's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        stays_in_view(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // Only a link click or a new-window request may open the browser; a script's redirect to an
    // outside site is dropped and logged.
    bool chosen = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                  type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (chosen && opens_in_browser(uri)) {
        // A failure to open is only logged; the page is not told.
        if (auto opened = process::process_open(uri); !opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
    } else {
        std::fprintf(stderr, "navigation to %s kept out of the window\n", uri.c_str());
    }
    return TRUE;
}

// Hands the driver the one existing view instead of making a new one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<App*>(data)->native().view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    // The driver matches this name against the session's browserName.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(tolvane::config::product_name).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The App pointer is passed on with no release, so the App must outlive the session.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) trace_moment("the page's load committed");
    if (event == WEBKIT_LOAD_FINISHED) trace_moment("the page's load finished");
}

// A driver ending its session closes the view: the program ends with it.
void on_view_close(WebKitWebView*, gpointer data) { static_cast<App*>(data)->request_exit(); }

void deliver(App& app, WindowEvent::Kind kind) {
    WindowEvent event{kind};
    if (app.native().hooks.window_event) app.native().hooks.window_event(app, event);
}

// Returning TRUE always stops GTK's default destroy; the window is never destroyed here, and the
// program ends through request_exit instead.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    App& app = *static_cast<App*>(data);
    WindowEvent event{WindowEvent::Kind::close_requested};
    // The host's handler runs before the page hears of the close, and only it can set
    // prevent_close.
    if (app.native().hooks.window_event) app.native().hooks.window_event(app, event);
    app.emit("window:close-requested", nullptr);
    // Until something keeps the window (hiding it instead), closing it ends the program.
    if (!event.prevent_close) app.request_exit();
    return TRUE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    App& app = *static_cast<App*>(data);
    // The statics keep the last reported geometry between calls; their start values make the first
    // configure report both moved and resized.
    static int x = G_MININT, y = G_MININT, width = -1, height = -1;
    int scale = gtk_widget_get_scale_factor(widget);
    int new_x, new_y, new_width, new_height;
    gtk_window_get_position(GTK_WINDOW(widget), &new_x, &new_y);
    gtk_window_get_size(GTK_WINDOW(widget), &new_width, &new_height);
    // Position and size are compared separately, so a resize that keeps the corner emits only
    // resized; payloads are physical pixels, so a 960-wide window at scale 2 reports 1920.
    if (new_x != x || new_y != y) {
        x = new_x, y = new_y;
        deliver(app, WindowEvent::Kind::moved);
        app.emit("window:moved", Json{{"x", x * scale}, {"y", y * scale}});
    }
    if (new_width != width || new_height != height) {
        width = new_width, height = new_height;
        deliver(app, WindowEvent::Kind::resized);
        app.emit("window:resized", Json{{"width", width * scale}, {"height", height * scale}});
    }
    // FALSE lets GTK's own configure handling go on.
    return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    App& app = *static_cast<App*>(data);
    // One handler serves both focus-in and focus-out; the event's in field tells which.
    bool focused = event->in != 0;
    deliver(app, focused ? WindowEvent::Kind::focused : WindowEvent::Kind::unfocused);
    app.emit("window:focus", focused);
    return FALSE;
}

WebKitWebContext* make_context(App& app, const std::string& data_folder) {
    WebKitWebsiteDataManager* manager =
        data_folder.empty()
            ? webkit_website_data_manager_new(nullptr)
            : webkit_website_data_manager_new("base-data-directory", data_folder.c_str(), "base-cache-directory",
                                              data_folder.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    std::string scheme = app_scheme();
    // Both handlers get the App pointer with no destroy notify, so the App must outlive the
    // context.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page, &app, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", serve_call, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking both schemes secure lets the page and its calls to ipc count as secure rather than
    // as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");

    // A WebDriver session may attach only when automation was asked for.
    if (app.native().options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
    }
    return context;
}

WebKitUserContentManager* make_content_manager() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GBytes* bridge = g_resources_lookup_data("/shell/bridge.js", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // Without the bridge resource the view still loads, but the page has no bridge script.
    if (bridge) {
        std::string source(static_cast<const char*>(g_bytes_get_data(bridge, nullptr)), g_bytes_get_size(bridge));
        std::string own = app_origin() + "/*";
        // The script goes into top frames only, at document start, and only for URLs under the
        // app's origin; a page navigated elsewhere never gets it.
        const char* allowed[] = {own.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        g_bytes_unref(bridge);
    }
    return content;
}

// The window is titled as the page is (the page adds the overall rates while anything moves), and by
// the product's name while the page has no title.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    // An empty title counts as none, so the window falls back to the product name.
    const std::string text = title != nullptr && *title != '\0' ? title : std::string(tolvane::config::product_name);
    gtk_window_set_title(GTK_WINDOW(window), text.c_str());
}

}  // namespace

plinth::Result<void> make_main_window(App& app, const std::string& data_folder) {
    auto& native = app.native();
    // A second call fails before anything is made, leaving the first window as it is.
    if (native.window) return plinth::fail("the window main exists already");

    native.context = make_context(app, data_folder);
    WebKitUserContentManager* content = make_content_manager();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", native.context,
                                              "user-content-manager", content, "is-controlled-by-automation",
                                              native.options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    // On this failure native.context stays set while view and window stay null.
    if (!view) return plinth::fail("the web view could not be made");
    native.view = view;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    struct utsname system {};
    uname(&system);
    std::string given = webkit_settings_get_user_agent(settings);
    std::string agent = linux_user_agent(given, system.machine);
    // The agent is set only when the rewrite changed it, leaving a Linux agent from WebKitGTK as
    // it was.
    if (agent != given) webkit_settings_set_user_agent(settings, agent.c_str());
    // The page has no animation or 3D that needs the GPU; compositing would cost a GL context and its
    // buffers in every process, and time before the first paint.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &app);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    GtkWidget* window = gtk_application_window_new(native.application);
    gtk_window_set_title(GTK_WINDOW(window), std::string(tolvane::config::product_name).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
    // A box, so the menu bar can go above the view.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Packed at the end, so a menu bar packed at the start later sits above the view.
    gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(box);  // everything but the window itself: the page shows it
    // Set only once the widgets exist; facilities check this pointer before they touch the window.
    native.window = GTK_WINDOW(window);
    native.content = GTK_BOX(box);

    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &app);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &app);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), &app);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), &app);
    // The title handler gets the window, not the App.
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);

    // The load starts now, while the window is still hidden.
    webkit_web_view_load_uri(view, (app_origin() + "/index.html").c_str());
    trace_moment("the window made, the page's load begun");
    return {};
}

void emit_to_page(App& app, std::string_view name, const Json& payload) {
    WebKitWebView* view = app.native().view;
    // Events sent before the view exists are dropped, not queued.
    if (!view) return;
    auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    // The guard makes the script do nothing while the bridge script is absent or has not yet
    // defined __tolvane__; name and payload go in as JSON literals, so quotes in them cannot break
    // the script.
    std::string script = "window.__tolvane__ && window.__tolvane__.emit(" + text(Json(std::string(name))) + ", " +
                         text(payload) + ");";
    // No callback is given, so the script's result and any error are discarded.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace host::shell
