// Switches that GTK, WebKit and JavaScriptCore read from the environment only
// while they start, for what the window does not need:
//   * OpenGL in the UI process. The window paints in software (web_view-linux.cc
//     sets WebKit's hardware acceleration policy to "never"), yet GDK probes GLX
//     when it opens the display, and WebKit's DMA-BUF renderer makes a GL context
//     (with Mesa's software driver: a thread per core and about 5 MiB) only to
//     copy the web process's software pictures into the window.
//   * The JavaScript JIT, in every WebKit process. The page's script is small
//     and runs on clicks; the interpreter is ample, and an engine without JIT has
//     no writable code pages to attack. It saves about 5 MiB.
// The shell sets them before GTK starts and takes them back once the web and
// network processes have started with them, so the programs the window starts
// later (the browser, the file manager) do not inherit them.
#pragma once

#include <string>
#include <vector>

namespace keyloom::shell {

// Sets GDK_GL=disable, WEBKIT_DISABLE_DMABUF_RENDERER=1 and JSC_useJIT=false,
// each unless the user has set that variable; answers the names it set.
std::vector<std::string> set_engine_switches();

// Removes the variables that set_engine_switches set.
void clear_engine_switches(const std::vector<std::string>& names);

}  // namespace keyloom::shell
