// Making a backup: the time-stamped name beside the configuration file, "{name}.lumox-{stamp}.bak",
// and pruning them to the five newest.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "opencode/engine.h"
#include "platform/file_system.h"

namespace keyloom::opencode {

inline constexpr std::size_t kBackupsKept = 5;

// UTC "YYYYMMDD-HHMMSS"; a time before 1970 counts as 1970-01-01 00:00:00.
std::string format_backup_stamp(std::chrono::system_clock::time_point now);
std::string backup_stamp(Environment& env);

// Whether a directory entry's name belongs to the backups of `config_file`:
// valid text beginning with "{name}.lumox-" and ending with ".bak".
bool is_backup_of(const std::filesystem::path& config_file,
                  const std::filesystem::path& entry_name);

// The backups of `config_file` as listed, oldest first; equal times in path order.
// Fails only when the directory cannot be listed.
std::error_code backup_family(FileSystem& fs, const std::filesystem::path& config_file,
                              std::vector<DirEntry>* out);

// Writes `old_bytes` to a new backup path (the counter form "-2", "-3", ...
// when a name is taken, with a fresh stamp per candidate) and returns it.
// The synced temporary file is renamed without replacing, so a backup that
// another process put under the same name a moment before is never lost.
Result<std::filesystem::path> make_backup(const Context& ctx,
                                          const std::filesystem::path& config_file,
                                          std::string_view old_bytes);

// Deletes all but the five newest backups (by the entries' own modification
// times). Never fails: what cannot be listed or deleted stays. `just_made`,
// the backup written a moment ago, counts as the newest whatever its time:
// after the clock was set back it would otherwise be the oldest and go, and
// with it the only copy of the content about to be replaced.
void prune_backups(const Context& ctx, const std::filesystem::path& config_file,
                   const std::filesystem::path& just_made = {});

}  // namespace keyloom::opencode
