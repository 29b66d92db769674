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
#include "opencode/engine.h"

namespace keyloom::opencode {

struct BackupInfo {
  std::string name;
  std::chrono::system_clock::time_point mtime;
};

// The backup family of the configuration file, newest first (ties: path
// order reversed). No directory yet means no backups.
Result<std::vector<BackupInfo>> list_backups(const Context& ctx);

struct RestoreResult {
  std::string path;                   // the configuration file, as text
  std::string restored;               // the backup's name
  std::optional<std::string> backup;  // the backup made of the current file, if any
  bool unchanged = false;             // the file already held the backup's bytes
};

// Puts backup `name`'s bytes back as the configuration file. The current
// file, if any and if different, is backed up and the backups pruned first.
// Refuses a name that is not a backup of the file: "没有这个备份：{name}".
Result<RestoreResult> restore_backup(const Context& ctx, std::string_view name);

}  // namespace keyloom::opencode
