#include "opencode/link_target.h"

#include <system_error>

#include "opencode/messages.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

Result<std::filesystem::path> follow_links(const Context& ctx,
                                           const std::filesystem::path& config_file) {
  std::filesystem::path at = config_file;
  for (int links = 0;; ++links) {
    FileStatus status;
    if (std::error_code ec = ctx.fs.status(at, &status)) {
      if (is_not_found(ec)) return at;
      return Err(fs_failure(kRead, config_file, ec));
    }
    if (status.kind != FileStatus::Kind::kSymlink) return at;
    if (links == kMaxLinks) {
      return Err(fs_failure(kRead, config_file,
                            std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    }
    std::filesystem::path target;
    if (std::error_code ec = ctx.fs.read_link(at, &target)) {
      return Err(fs_failure(kRead, config_file, ec));
    }
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
}

}  // namespace keyloom::opencode
