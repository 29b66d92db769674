// Which input method the window's text fields use. Under a Chinese, Japanese
// or Korean locale GTK picks its XIM module when nothing else is named, and
// with no XIM server behind it the web view stops repainting once a key
// field has the focus. When no input-method framework is reachable the
// window uses GTK's simple input method instead (dead keys and
// Ctrl+Shift+U still work); a framework the user runs, or a module the
// user names, is left alone.
#pragma once

#include <gio/gio.h>

namespace keyloom::shell {

// Sets GTK's input-method setting for this process (not its environment,
// which the programs it starts inherit). Call once GTK has started and
// before any window exists. `bus` is the session bus, or null without one.
void choose_input_method(GDBusConnection* bus);

}  // namespace keyloom::shell
