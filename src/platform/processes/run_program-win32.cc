// Windows installs its updates through the installer it starts and never
// waits for a package tool, so there is nothing to run here.
#include "platform/processes/run_program.h"

namespace keyloom {

Result<ProgramOutcome> run_and_wait(const std::filesystem::path& program,
                                    const std::vector<std::string>& /*args*/,
                                    std::size_t /*output_limit*/) {
  return Err("failed to start " + program.string() + ": a package tool is not used on Windows");
}

}  // namespace keyloom
