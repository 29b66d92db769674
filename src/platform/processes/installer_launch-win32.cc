// The installer start on Windows: the shell's "open" verb, shown normally,
// with no working directory.
#include "platform/processes/installer_launch.h"
#include "platform/win32/shell_execute-win32.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {

Status launch_installer(const std::filesystem::path& program,
                        const std::vector<std::string>& /*args*/,
                        const std::string& joined_command_line) {
  return win32::shell_open(program.wstring(), win32::to_wide(joined_command_line), "the installer");
}

}  // namespace keyloom
