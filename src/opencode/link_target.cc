#include "opencode/link_target.h"

#include <system_error>

#include "opencode/messages.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// The rule of the kernel's protected symlinks, made stricter: a link is
// followed only when the user running Keyloom or root made it. Run as root
// in another user's home (sudo keeps HOME), that user's link could otherwise
// point the write at any file of the system.
Status check_owner(const Context& ctx, const path& link, const FileStatus& status) {
  const std::optional<std::uint32_t> me = ctx.env.effective_user();
  if (!me || !status.owner || *status.owner == *me || *status.owner == 0) return OkStatus();
  return Err(link_of_another_user(link, *status.owner, *me));
}

// Links among the folders of `file` are on the way too.
Status check_folders(const Context& ctx, const path& file) {
  path at;
  for (const path& part : file.parent_path()) {
    at /= part;
    FileStatus status;
    if (ctx.fs.status(at, &status) || status.kind != FileStatus::Kind::kSymlink) continue;
    TRY(check_owner(ctx, at, status));
  }
  return OkStatus();
}

}  // namespace

Result<path> follow_links(const Context& ctx, const path& config_file) {
  path at = config_file;
  for (int links = 0;; ++links) {
    TRY(check_folders(ctx, at));
    FileStatus status;
    if (std::error_code ec = ctx.fs.status(at, &status)) {
      if (is_not_found(ec)) return at;
      return Err(fs_failure(kRead, config_file, ec));
    }
    if (status.kind != FileStatus::Kind::kSymlink) return at;
    TRY(check_owner(ctx, at, status));
    if (links == kMaxLinks) {
      return Err(fs_failure(kRead, config_file,
                            std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    }
    path target;
    if (std::error_code ec = ctx.fs.read_link(at, &target)) {
      return Err(fs_failure(kRead, config_file, ec));
    }
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
}

}  // namespace keyloom::opencode
