/*
 * Locates the wanted program through the link to the running executable, then replaces this
 * process with it, so a successful start does not return to the caller. run_sibling takes the path
 * from sibling_program, builds the argument array, flushes buffered standard output, which execv
 * would discard, and calls execv. What follows that call runs only when the start failed.
 */
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "cli/cli.h"
#include "cli/exit_codes.h"
#include "cli/messages.h"
#include "cli/sibling.h"
#include "cli/sibling_path.h"

namespace keyloom::cli {

const SiblingLayout kSiblingLayout = SiblingLayout::kLibexecThenBeside;

Result<std::filesystem::path> sibling_program(std::string_view program) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Err(own_location_unknown(ec.message()));
  const std::vector<std::filesystem::path> candidates =
      sibling_candidates(self.parent_path(), program);
  for (const auto& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return candidates.back();
}

int run_sibling(std::string_view program, const std::vector<std::string>& args) {
  Result<std::filesystem::path> found = sibling_program(program);
  if (!found) {
    write_err(found.error() + "\n");
    return kExitFailure;
  }
  const std::string path = found->string();
  // These pointers borrow from path and args, which stay alive until execv. The const_casts only
  // satisfy its signature, and execv needs the closing nullptr.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  (void)flush_out();
  ::execv(path.c_str(), argv.data());
  write_err(sibling_start_failed(path, ::strerror(errno)));
  return kExitFailure;
}

}  // namespace keyloom::cli
