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

int run_sibling(std::string_view program, const std::vector<std::string>& args) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    write_err(own_location_unknown(ec.message()) + "\n");
    return kExitFailure;
  }
  const std::vector<std::filesystem::path> candidates =
      sibling_candidates(self.parent_path(), program);
  std::string path = candidates.back().string();
  for (const auto& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) == 0) {
      path = candidate.string();
      break;
    }
  }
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
