// The web-view shell: one native window per window setting, each hosting a
// web view that shows the embedded page and talks to the program through
// the bridge. The builder collects facilities and the command handler; run
// opens the windows and runs the event loop until it ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "shell/facility.h"
#include "shell/shell_settings.h"

namespace keyloom::shell {

struct ShellOptions {
  // Lets a WebDriver client drive the window. Only test builds set it.
  bool automation = false;
};

struct RunError {
  bool no_display = false;  // no graphical display could be opened
  std::string message;
};

class ShellBuilder {
 public:
  ShellBuilder& facility(std::unique_ptr<Facility> facility);
  ShellBuilder& commands(CommandHandler handler);
  ShellBuilder& options(ShellOptions options);

  // Returns when the event loop has ended: nothing after an orderly end
  // (window closed), else what went wrong. A requested restart starts the
  // program again and does not return.
  std::optional<RunError> run(ShellSettings settings);

 private:
  std::vector<std::unique_ptr<Facility>> facilities_;
  CommandHandler commands_;
  ShellOptions options_;
};

// Removes what would let other local users or programs inspect the page
// (and the keys typed into it) through WebKit's remote inspector.
// `keep_automation_server` keeps the one a WebDriver session needs.
void clear_inspector_environment(bool keep_automation_server);

}  // namespace keyloom::shell
