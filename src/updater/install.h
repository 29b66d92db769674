// Installation of a verified update: recognise the file, put it (or the
// installer inside it) into a fresh private directory, build the installer's
// command line and start it. The caller has already checked the signature;
// after a successful start it must end the process with status 0 at once, so
// that the installer can replace the program's files.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/install_command.h"

namespace keyloom::updater {

using LaunchFunction = std::function<Status(const std::filesystem::path& program,
                                            const std::vector<std::string>& args,
                                            const std::string& joined_command_line)>;

struct InstallRequest {
  std::string product_name;                 // the application's product name
  std::string version;                      // the new version, as in the update handle
  InstallMode mode = InstallMode::passive;
  bool restart = true;                      // ask the installer to start the program again
  std::vector<std::string> program_args;    // the running program's arguments, without its path
  std::vector<std::string> installer_args;  // extra installer arguments from the settings
  std::optional<std::string> system_root;   // the SYSTEMROOT variable, if set (for msiexec)
  std::filesystem::path temp_dir;           // the system's temporary directory
  LaunchFunction launch;                    // empty: the platform's launch_installer
};

// On success the installer has been started; the caller ends the process.
// On failure the files written for this attempt are removed again.
Status install_update(std::string_view bytes, const InstallRequest& request);

}  // namespace keyloom::updater
