// Installation of a verified update: recognise the file, put it (or the
// installer inside it) into a fresh private directory, build the installer's
// command line and start it. The caller has already checked the signature;
// after a successful start it must end the process with status 0 at once, so
// that the installer can replace the program's files. A Debian package is
// installed by the package tool before this returns, and the installed
// program is started again when restart is on.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/processes/run_program.h"
#include "updater/install_command.h"

namespace keyloom::updater {

using LaunchFunction =
    std::function<Status(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& joined_command_line)>;

using RunFunction = std::function<Result<ProgramOutcome>(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args)>;

struct InstallRequest {
  std::string product_name;  // the application's product name
  std::string version;       // the new version, as in the update handle
  InstallMode mode = InstallMode::kPassive;
  bool restart = true;                      // ask the installer to start the program again
  std::vector<std::string> program_args;    // the running program's arguments, without its path
  std::vector<std::string> installer_args;  // extra installer arguments from the settings
  std::optional<std::string> system_root;   // the SYSTEMROOT variable, if set (for msiexec)
  std::filesystem::path temp_dir;           // the system's temporary directory
  LaunchFunction launch;                    // empty: the platform's launch_installer
  // Debian packages: the privilege prompt, the package tool it runs, and the
  // installed program, started again with program_args when restart is on.
  std::filesystem::path privilege_tool;  // empty: kPrivilegeTool
  std::filesystem::path package_tool;    // empty: kPackageTool
  std::filesystem::path program;
  RunFunction run;  // empty: the platform's run_and_wait
  // Runs just before the new version is started (Debian packages): the
  // running program steps aside for it.
  std::function<void()> before_start;
};

// On success the installer has been started; the caller ends the process.
// On failure the files written for this attempt are removed again.
Status install_update(std::string_view bytes, const InstallRequest& request);

}  // namespace keyloom::updater
