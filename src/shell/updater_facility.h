// The update facility: check for a newer release, download it with progress
// events to a page channel, verify its signature and start the installer,
// after which the process ends with status 0. It reads its settings from the
// application settings (ShellSettings::update).
#pragma once

#include <optional>
#include <string>

#include "shell/facility.h"

namespace keyloom::shell {

struct UpdaterFacilityOptions {
  // Extra CA certificates for the update requests: test builds only.
  std::optional<std::string> ca_file;
  // Stand-ins for the privilege prompt and for the program started again
  // after a package installation: test builds only.
  std::optional<std::string> privilege_tool;
  std::optional<std::string> restart_program;
};

class UpdaterFacility : public Facility {
 public:
  explicit UpdaterFacility(UpdaterFacilityOptions options = {}) : options_(std::move(options)) {}
  void register_operations(OperationRegistry& registry) override;

 private:
  UpdaterFacilityOptions options_;
};

}  // namespace keyloom::shell
