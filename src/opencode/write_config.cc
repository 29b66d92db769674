#include "opencode/write_config.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "opencode/make_backup.h"
#include "opencode/messages.h"
#include "opencode/replace_file.h"
#include "platform/file_system.h"

namespace keyloom::opencode {
namespace {

// After a failed replacement the backup just made stays, unless another
// backup already holds exactly these bytes: then it is a copy of a copy, and
// retrying a write that keeps failing adds nothing to the backups.
void drop_if_duplicate(const Context& ctx, const std::filesystem::path& file,
                       const std::filesystem::path& backup, std::string_view old_bytes) {
  std::vector<DirEntry> family;
  if (backup_family(ctx.fs, file, &family)) return;
  for (const DirEntry& e : family) {
    std::string other;
    if (e.path == backup || ctx.fs.read_file(e.path, &other) || other != old_bytes) continue;
    (void)ctx.fs.remove(backup);
    return;
  }
}

}  // namespace

Result<WriteOutcome> write_config_file(const Context& ctx, const std::filesystem::path& file,
                                       std::string_view bytes, const BuiltConfig& built) {
  WriteOutcome outcome;
  std::string old_bytes;
  if (std::error_code ec = ctx.fs.read_file(file, &old_bytes)) {
    if (!is_not_found(ec)) return Err(fs_failure(kRead, file, ec));
    outcome.created = true;
  } else if (old_bytes == bytes) {
    outcome.unchanged = true;
    return outcome;
  }
  std::optional<std::filesystem::path> backup;
  if (!outcome.created) {
    TRY_ASSIGN(outcome.own, keep_own_settings(ctx, file, old_bytes, bytes, built));
    TRY_ASSIGN(backup, make_backup(ctx, file, old_bytes));
    outcome.backup = path_text(backup->filename());
  }
  if (Status written = replace_file(ctx, file, bytes); !written) {
    if (backup) drop_if_duplicate(ctx, file, *backup, old_bytes);
    return Err(written.error());
  }
  // Pruning waits for the replacement: a run that fails must not cost the
  // oldest backup, or repeated failures would leave five copies of one file.
  // A successful run ends with the same backups either way.
  if (backup) prune_backups(ctx, file, *backup);
  return outcome;
}

}  // namespace keyloom::opencode
