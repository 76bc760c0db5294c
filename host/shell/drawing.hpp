// How the window is drawn, decided before GTK and WebKit start.
#pragma once

namespace host::shell {

// The page is painted by the CPU (the view's hardware-acceleration policy is "never"), yet by default
// GTK probes OpenGL as it opens an X display and WebKit readies its DMA-BUF renderer as it builds its
// context: each loads the system's GL driver on the way to the first paint (with Mesa's software
// driver, LLVM too). Turned off here, that load no longer comes before the web process starts, and the
// window is shown with its page about 70 ms sooner. A person's own setting of either variable stands,
// and programs the host starts get the environment as it came. Call before any thread starts.
void skip_unused_gl();

}  // namespace host::shell
