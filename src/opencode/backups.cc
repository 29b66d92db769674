/*
 * Both calls resolve the configuration directory first and derive the configuration file's path
 * from it. Listing turns the backup family round into newest-first order. Restoring checks the
 * requested name, reads that backup whole into memory, then hands the bytes to write_config_file,
 * whose outcome fills the result.
 */
#include "opencode/backups.h"

#include <algorithm>
#include <filesystem>

#include "opencode/backup.h"
#include "opencode/location.h"
#include "opencode/messages.h"
#include "opencode/path_text.h"
#include "opencode/write_config.h"
#include "platform/file_system.h"
#include "platform/utf8_path.h"

namespace keyloom::opencode {

Result<std::vector<BackupInfo>> list_backups(const Context& ctx) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  if (!location) return Err(location.error());
  const std::filesystem::path file = config_file_path(location->dir);

  std::vector<DirEntry> family;
  if (std::error_code ec = backup_family(ctx.fs, file, &family)) {
    if (is_not_found(ec)) return std::vector<BackupInfo>{};
    return Err(fs_failure(kRead, location->dir, ec));
  }
  std::vector<BackupInfo> out;
  for (auto it = family.rbegin(); it != family.rend(); ++it) {
    out.push_back(BackupInfo{path_text(it->path.filename()), it->mtime});
  }
  return out;
}

Result<RestoreResult> restore_backup(const Context& ctx, std::string_view name) {
  Result<ConfigLocation> location = resolve_config_dir(ctx.env);
  if (!location) return Err(location.error());
  const std::filesystem::path file = config_file_path(location->dir);
  const std::string refusal = "没有这个备份：" + std::string(name);

  // Only a plain name of the family, so the name cannot reach outside the
  // configuration directory.
  const bool plain = !name.empty() && name.find('/') == std::string_view::npos &&
                     name.find(static_cast<char>(std::filesystem::path::preferred_separator)) ==
                         std::string_view::npos;
  // The name is the user's UTF-8 text, which Windows paths do not take as it is.
  const std::filesystem::path entry = path_from_utf8(name);
  // Both tests are needed: plain turns away a name such as "sub/x" that has a separator in it, and
  // is_backup_of turns away a plain name outside the file's family.
  if (!plain || !is_backup_of(file, entry)) return Err(refusal);
  const std::filesystem::path source = location->dir / entry;

  // The bytes are held in memory before the write starts, because the write prunes old backups and
  // may remove this very one.
  std::string bytes;
  if (std::error_code ec = ctx.fs.read_file(source, &bytes)) {
    // A backup that has gone since it was listed gets the same refusal as a name that never was
    // one.
    if (is_not_found(ec)) return Err(refusal);
    return Err(fs_failure(kRead, source, ec));
  }

  RestoreResult result;
  result.path = path_text(file);
  result.restored = std::string(name);

  Result<WriteOutcome> written = write_config_file(ctx, file, bytes);
  if (!written) return Err(written.error());
  result.unchanged = written->unchanged;
  result.backup = std::move(written->backup);
  return result;
}

}  // namespace keyloom::opencode
