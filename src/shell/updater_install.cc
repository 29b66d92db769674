#include "shell/updater_install.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/process.h"
#include "updater/install.h"

namespace keyloom::shell {

Status install_and_exit(std::string_view bytes, const InstallInputs& inputs) {
  updater::InstallRequest request;
  request.product_name = inputs.product_name;
  request.version = inputs.version;
  request.mode = inputs.mode;
  request.restart = inputs.restart;
  std::vector<std::string> command_line = own_command_line();
  if (!command_line.empty()) command_line.erase(command_line.begin());  // the program path
  request.program_args = std::move(command_line);
  request.installer_args = inputs.installer_args;
  request.privilege_tool = inputs.privilege_tool;
  // Resolved before the package tool replaces the file.
  request.program = inputs.restart_program.empty() ? own_executable()
                                                   : std::filesystem::path(inputs.restart_program);
  if (const char* root = std::getenv("SYSTEMROOT")) request.system_root = root;
  std::error_code ec;
  request.temp_dir = std::filesystem::temp_directory_path(ec);
  if (ec) request.temp_dir = "/tmp";
  Status installed = updater::install_update(bytes, request);
  if (!installed) return installed;
  // No clean-up: the event loop and workers may still run, and nothing of
  // the program needs flushing.
  ::_exit(0);
}

}  // namespace keyloom::shell
