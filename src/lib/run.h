// The program's start-up: assemble the shell, register the facilities and
// the command handler, build the settings, run the window's event loop.
#pragma once

#include "lib/settings_thread.h"

namespace keyloom::lib {

// The process exit status: 0 after the window closed; 101 when the settings
// could not be built; 1 when the shell could not run.
int run();

// The same with another settings builder (tests inject failing ones).
int run_with(const SettingsBuilder& build_settings);

}  // namespace keyloom::lib
