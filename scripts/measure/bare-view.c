// The yardstick: a GTK window with one WebKitGTK view of a small inline page, shown at once, with
// WebKit's defaults. It prints when its window is mapped and when the page has loaded, in milliseconds
// since the process started (as tolvane's host counts), so both are measured the same way.
// With --no-compositing it turns off WebKit's hardware acceleration, to show what that costs.
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long since_start_ms(void) {
    FILE* file = fopen("/proc/self/stat", "r");
    if (!file) return -1;
    char text[1024];
    size_t size = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[size] = 0;
    char* field = strrchr(text, ')');
    if (!field) return -1;
    unsigned long long started = 0;
    // After the name: state is field 3, the start time field 22.
    for (int index = 2; index < 22 && field; ++index) field = strchr(field + 1, ' ');
    if (!field || sscanf(field + 1, "%llu", &started) != 1) return -1;
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    double seconds = now.tv_sec + now.tv_nsec / 1e9 - (double)started / sysconf(_SC_CLK_TCK);
    return (long long)(seconds * 1000);
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
    (void)widget, (void)event, (void)data;
    printf("mapped %lld\n", since_start_ms());
    fflush(stdout);
    return FALSE;
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view, (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("loaded %lld\n", since_start_ms());
    fflush(stdout);
}

static void on_activate(GtkApplication* application, gpointer data) {
    gboolean compositing = GPOINTER_TO_INT(data);
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    if (!compositing)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    webkit_web_view_load_html(view,
                              "<!doctype html><html><body style='font-family:sans-serif'>"
                              "<h1>Bare view</h1><p>One inline page, nothing else.</p></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
    gboolean compositing = !(argc > 1 && strcmp(argv[1], "--no-compositing") == 0);
    GtkApplication* application = gtk_application_new("org.example.BareView", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), GINT_TO_POINTER(compositing));
    char* plain[] = {argv[0], NULL};
    int status = g_application_run(G_APPLICATION(application), 1, plain);
    g_object_unref(application);
    return status;
}
