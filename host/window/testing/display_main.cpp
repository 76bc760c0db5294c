/*
 * Supplies the main for display tests. When DISPLAY is unset or empty, it starts Xvfb, reads the
 * display number Xvfb picks, points DISPLAY at it and starts openbox there; then it initialises
 * GTK and runs the tests. spin_until and spin_for drive the GLib default main context from the
 * test thread, so windows get mapped and events get delivered.
 */
#include "display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace host;

namespace host::testing_display {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // On timeout the condition gets one last check, so a change that landed during the final
        // iteration still counts.
        if (std::chrono::steady_clock::now() >= until) return done();
        // A false return means no event was ready; the short sleep keeps the wait from spinning
        // the processor.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void spin_for(std::chrono::milliseconds time) {
    spin_until([] { return false; }, time);
}

}  // namespace host::testing_display

namespace {

pid_t start(const char* const argv[], int display_fd = -1) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Ends with the tests, however they end.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Xvfb is told -displayfd 3, so the pipe's write end must sit at descriptor 3 in the
        // child.
        if (display_fd >= 0) ::dup2(display_fd, 3);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    // A pid of -1 means no child was started, so there is nothing to signal or reap.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status;
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool listing = testing::GTEST_FLAG(list_tests);
    pid_t xvfb = -1, openbox = -1;
    const char* display = std::getenv("DISPLAY");
    // Listing the tests runs none of them, so no display is started for it.
    if (!listing && (display == nullptr || *display == '\0')) {
        int fds[2];
        if (::pipe(fds) != 0) return 2;
        const char* const xvfb_argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                                         nullptr};
        xvfb = start(xvfb_argv, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            end(xvfb);
            std::fprintf(stderr, "could not start Xvfb\n");
            return 2;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        const char* const openbox_argv[] = {"openbox", "--sm-disable", nullptr};
        openbox = start(openbox_argv);
    }
    // The toolkit's own choosers, in this process, and settings kept in memory, not in a
    // desktop session's store.
    ::setenv("GTK_USE_PORTAL", "0", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    int result = 1;
    if (listing) {
        result = RUN_ALL_TESTS();
    } else if (gtk_init_check(&argc, &argv)) {
#ifdef GDK_WINDOWING_X11
        // Full screen, maximizing and focus need the window manager to be in charge first.
        if (openbox > 0)
            testing_display::spin_until([] {
                return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                                           gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
            });
#endif
        result = RUN_ALL_TESTS();
    } else {
        std::fprintf(stderr, "could not open the display\n");
    }
    end(openbox);
    end(xvfb);
    return result;
}
