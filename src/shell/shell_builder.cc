// What the builder collects before run(), the same on every platform; run()
// itself is the window's (shell-linux.cc, shell-win32.cc).
#include <memory>
#include <utility>

#include "shell/shell.h"

namespace keyloom::shell {

ShellBuilder& ShellBuilder::facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

ShellBuilder& ShellBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::options(ShellOptions options) {
  options_ = options;
  return *this;
}

}  // namespace keyloom::shell
