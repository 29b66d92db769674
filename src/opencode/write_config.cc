#include "opencode/write_config.h"

#include <string>
#include <system_error>

#include "opencode/backup.h"
#include "opencode/messages.h"
#include "base/path_text.h"
#include "opencode/replace_file.h"
#include "platform/file_system.h"

namespace keyloom::opencode {

Result<WriteOutcome> write_config_file(const Context& ctx, const std::filesystem::path& file,
                                       std::string_view bytes) {
  WriteOutcome outcome;
  std::string old_bytes;
  if (std::error_code ec = ctx.fs.read_file(file, &old_bytes)) {
    if (!is_not_found(ec)) return Err(fs_failure(kRead, file, ec));
    outcome.created = true;
  } else if (old_bytes == bytes) {
    outcome.unchanged = true;
    return outcome;
  } else {
    Result<OwnSettings> own = keep_own_settings(ctx, file, old_bytes, bytes);
    if (!own) return Err(own.error());
    outcome.own = std::move(*own);
    Result<std::filesystem::path> backup = make_backup(ctx, file, old_bytes);
    if (!backup) return Err(backup.error());
    prune_backups(ctx, file, *backup);
    outcome.backup = path_text(backup->filename());
  }
  if (Status written = replace_file(ctx, file, bytes); !written) return Err(written.error());
  return outcome;
}

}  // namespace keyloom::opencode
