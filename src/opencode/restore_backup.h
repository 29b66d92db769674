// Listing the backups of the configuration file and putting one back, for
// the command-line tool. Restoring goes through the same safe path as a
// write: the current file is backed up first, then replaced whole.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/wall_time.h"
#include "opencode/engine.h"

namespace keyloom::opencode {

struct BackupInfo {
  std::string name;
  WallTime mtime;
  bool kept = false;  // a kept copy of the user's own settings, not a rotated backup
};

// The backup family of the configuration file and its kept copies, newest
// first (ties: name order reversed). No directory yet means no backups.
Result<std::vector<BackupInfo>> list_backups(const Context& ctx);

struct RestoreResult {
  std::string path;                      // the configuration file, as text
  std::string restored;                  // the backup's name
  std::optional<std::string> backup;     // the backup made of the current file, if any
  bool unchanged = false;                // the file already held the backup's bytes
  std::optional<std::string> kept_copy;  // name of the kept copy of the replaced file, if any
  std::vector<std::string> notices;      // as write_config_file's
};

// Puts a backup's or a kept copy's bytes back as the configuration file. The
// current file, if any and if different, is backed up (and kept, when it
// holds settings of the user's own) and the backups pruned first. Takes a
// name, or a path to one in the configuration directory (relative paths from
// the working directory); refuses a path elsewhere with
// "只能恢复配置文件夹里的备份：…" and a name that is not a backup or kept copy
// of the file with "没有这个备份：{name}", and one that is a symbolic link or
// not a regular file with "只能恢复普通文件：{name}". The folder is compared
// after resolving links, so a linked configuration folder takes its own real
// path. The backup being restored is never pruned by its own restore.
Result<RestoreResult> restore_backup(const Context& ctx, std::string_view name_or_path);

}  // namespace keyloom::opencode
