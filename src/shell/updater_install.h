// The installation step of the update facility, in a unit of its own so that
// it depends on the installer interface alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/settings.h"

namespace keyloom::shell {

struct InstallInputs {
  std::string product_name;
  std::string version;  // the new version
  updater::InstallMode mode = updater::InstallMode::passive;
  bool restart = true;
  std::vector<std::string> installer_args;
  // The privilege prompt that runs the package tool; empty: the system's.
  // Test builds point it (and the program started again) at stand-ins.
  std::string privilege_tool;
  std::string restart_program;  // empty: the running program's installed file
};

// Starts the installer for verified `bytes` (or, for a Debian package, has it
// installed and starts the new version); on success the process ends at once
// with status 0 so that the installer can replace the program's files.
Status install_and_exit(std::string_view bytes, const InstallInputs& inputs);

}  // namespace keyloom::shell
