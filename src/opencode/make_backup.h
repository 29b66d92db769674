// Making a backup: the old bytes under a new time-stamped name beside the
// configuration file, "{name}.lumox-{stamp}.bak" (lumox_names.h). Pruning
// the family is prune_backups.h.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/wall_time.h"
#include "opencode/engine.h"
#include "opencode/prune_backups.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

// UTC "YYYYMMDD-HHMMSS"; a time before 1970 counts as 1970-01-01 00:00:00.
std::string format_backup_stamp(WallTime now);
std::string backup_stamp(Environment& env);

// Writes `old_bytes` to a new backup path (the counter form "-2", "-3", ...
// when a name is taken, with a fresh stamp per candidate) and returns it.
// The synced temporary file is renamed without replacing, so a backup that
// another process put under the same name a moment before is never lost.
Result<std::filesystem::path> make_backup(const Context& ctx,
                                          const std::filesystem::path& config_file,
                                          std::string_view old_bytes);

}  // namespace keyloom::opencode
