// Waits for the first ordinary top-level window to be mapped on the display and prints the wall-clock
// time of that moment in milliseconds. It says "ready" once it listens, so the program under measure is
// started only after. Windows the size of a tooltip, and override-redirect ones (menus, tooltips), do
// not count: only something that looks like a program's main window.
#include <X11/Xlib.h>

#include <stdio.h>
#include <sys/select.h>
#include <time.h>

static long long now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "map-watch: no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    long long deadline = now_ms() + 60000;
    int fd = ConnectionNumber(display);
    while (now_ms() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.override_redirect) continue;
            long long mapped = now_ms();
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
            if (attributes.width < 200 || attributes.height < 100) continue;
            printf("%lld\n", mapped);
            return 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {0, 100000};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
    fprintf(stderr, "map-watch: no window within 60 s\n");
    return 1;
}
