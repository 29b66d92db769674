// The backup family of the configuration file, "{name}.lumox-{stamp}.bak"
// beside it, and pruning it to the five newest.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include "opencode/engine.h"
#include "opencode/lumox_names.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

inline constexpr std::size_t kBackupsKept = 5;

// Whether a directory entry's name belongs to the backups of `config_file`:
// valid text beginning with "{name}.lumox-" and ending with ".bak".
inline bool is_backup_of(const std::filesystem::path& config_file,
                         const std::filesystem::path& entry_name) {
  return in_family(config_file, entry_name, kBackupSuffix);
}

// The backups of `config_file` as listed, oldest first; equal times in path order.
// Fails only when the directory cannot be listed.
std::error_code backup_family(FileSystem& fs, const std::filesystem::path& config_file,
                              std::vector<DirEntry>* out);

// Deletes all but the five newest backups (by the entries' own modification
// times). Never fails: what cannot be listed or deleted stays. The backups in
// `spared` count as the newest whatever their times: the one written a
// moment ago (after the clock was set back it would otherwise be the oldest
// and go, and with it the only copy of the content about to be replaced),
// and the one a restore is putting back.
void prune_backups(const Context& ctx, const std::filesystem::path& config_file,
                   const std::vector<std::filesystem::path>& spared = {});

}  // namespace keyloom::opencode
