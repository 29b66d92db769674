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
};

// Starts the installer for verified `bytes`; on success the process ends at
// once with status 0 so that the installer can replace the program's files.
Status install_and_exit(std::string_view bytes, const InstallInputs& inputs);

}  // namespace keyloom::shell
