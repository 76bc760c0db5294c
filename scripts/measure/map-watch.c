// Waits for the first ordinary top-level window to be mapped on the display and prints the wall-clock
// time of that moment in milliseconds. It says "ready" once it listens, so the program under measure is
// started only after. Windows the size of a tooltip, and override-redirect ones (menus, tooltips), do
// not count: only something that looks like a program's main window.
//
// Then it prints a second time: when the window's content is drawn, that is when its client area below
// the top 40 pixels (where a menu bar would be) first holds more than two colours. A web view shows a
// plain background until its page is painted, so this sets a page shown after loading against one that
// loads into a shown window, from outside and alike for both.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <sys/select.h>
#include <time.h>

static long long now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The window the program made, below the frame the window manager put around it.
static Window client_of(Display* display, Window window, Atom wm_state) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success && type != None) {
        if (data) XFree(data);
        return window;
    }
    if (data) XFree(data);
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == None; ++i) found = client_of(display, children[i], wm_state);
        if (children) XFree(children);
    }
    return found;
}

static int drawn(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.height <= 60) return 0;
    XImage* image = XGetImage(display, window, 0, 40, attributes.width, attributes.height - 40, AllPlanes, ZPixmap);
    if (!image) return 0;
    unsigned long colours[3];
    int found = 0;
    for (int y = 0; y < image->height && found < 3; y += 4)
        for (int x = 0; x < image->width && found < 3; x += 4) {
            unsigned long pixel = XGetPixel(image, x, y);
            int known = 0;
            for (int i = 0; i < found; ++i) known |= colours[i] == pixel;
            if (!known) colours[found++] = pixel;
        }
    XDestroyImage(image);
    return found >= 3;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display, (void)error;  // the window may go away while it is looked at
    return 0;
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
            fflush(stdout);
            XSetErrorHandler(ignore_errors);
            // The window manager marks its client as it manages it, around the time the frame maps.
            Atom wm_state = XInternAtom(display, "WM_STATE", False);
            Window client = None;
            for (int tries = 0; tries < 200 && client == None; ++tries) {
                client = client_of(display, event.xmap.window, wm_state);
                if (client == None) {
                    struct timespec pause = {0, 5000000};
                    nanosleep(&pause, NULL);
                }
            }
            if (client == None) client = event.xmap.window;
            while (now_ms() < deadline) {
                if (drawn(display, client)) {
                    printf("%lld\n", now_ms());
                    return 0;
                }
                // Every 20 ms: often enough to tell, seldom enough not to slow what is measured.
                struct timespec pause = {0, 20000000};
                nanosleep(&pause, NULL);
            }
            fprintf(stderr, "map-watch: the window was never drawn\n");
            return 1;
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
