// The window paints in software (web_view-linux.cc sets WebKit's hardware
// acceleration policy to "never"), so the UI process has no use for OpenGL.
// Left to themselves, GDK probes GLX when it opens the display, and WebKit's
// DMA-BUF renderer makes a GL context (with Mesa's software driver: one
// thread per core and about 5 MiB) only to copy the web process's software
// pictures into the window. Both take their switch from the environment
// while they start, so the shell sets it for that moment and then takes it
// back: programs the window starts later (the browser, the file manager)
// must not inherit it.
#pragma once

#include <string>
#include <vector>

namespace keyloom::shell {

// Sets GDK_GL=disable and WEBKIT_DISABLE_DMABUF_RENDERER=1, each unless the
// user has set that variable; answers the names it set.
std::vector<std::string> choose_software_painting();

// Removes the variables that choose_software_painting set.
void forget_software_painting(const std::vector<std::string>& names);

}  // namespace keyloom::shell
