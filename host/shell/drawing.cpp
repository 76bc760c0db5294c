/*
 * Turns off GTK's OpenGL probe and WebKit's DMA-BUF renderer through this process's environment.
 */
#include "drawing.hpp"

#include <process/own_environment.hpp>

namespace host::shell {

void skip_unused_gl() {
    process::set_for_self("GDK_GL", "disable");
    process::set_for_self("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

}  // namespace host::shell
