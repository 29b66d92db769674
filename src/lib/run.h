// The program's start-up: assemble the shell, register the facilities and
// the command handler, build the settings, run the window's event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/settings_thread.h"

namespace keyloom::lib {

// What a test build changes about the program. The shipped program runs
// with none of it; the test build's own main fills it in (e2e_main.cc), so
// the program's library is the same in both.
struct RunOptions {
  // How the settings are built; the built-in ones when empty.
  SettingsBuilder build_settings;
  // Lets a WebDriver session take the window.
  bool allow_automation = false;
  // Extra CA certificates for the update requests, and stand-ins for the
  // privilege prompt and for the program started after an installation.
  std::optional<std::string> update_ca_file;
  std::optional<std::string> privilege_tool;
  std::optional<std::string> restart_program;
  // The relay the key check asks, and extra CA certificates for it.
  std::optional<std::string> relay_origin;
  std::optional<std::string> relay_ca_file;
  // Called on the main thread when load_state has been answered.
  std::function<void()> on_load_state;
};

// The process exit status: 0 after the window closed; 101 when the settings
// could not be built; 1 when the shell could not run.
int run(const RunOptions& options = {});

// The whole process after main: answers --version and --help without a
// display, else names the main thread and runs.
int program_main(int argc, char** argv, const RunOptions& options);

}  // namespace keyloom::lib
