// Replacing the configuration file with new bytes the careful way: nothing is
// written when it already holds them, and different old bytes are saved to a
// backup before the file is replaced (old backups are pruned after that).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "opencode/engine.h"
#include "opencode/kept_copy.h"

namespace keyloom::opencode {

struct WriteOutcome {
  bool created = false;               // there was no file before
  bool unchanged = false;             // the file already held exactly these bytes
  std::optional<std::string> backup;  // file name of the backup made, if any
  OwnSettings own;                    // the user's own settings the old bytes held
  // Sentences for the user: the file was written through a link, other names
  // of it keep the old bytes, another program's save was kept aside.
  std::vector<std::string> notices;
};

// How many times the write starts over when another program replaces the
// file between its read and its rename (on systems without an atomic swap).
inline constexpr int kWriteAttempts = 5;

// A symbolic link is followed (link_target.h): the file it names is replaced
// and the link stays; backups and kept copies stay beside `file`. Old bytes
// holding settings of the user's own are kept first (kept_copy.h); `built` is
// what the caller built from the template, to tell them.
//
// What the write replaces is always what it backed up: where the system can,
// the new file is swapped in atomically and the file it replaced is looked
// at; when that is not the file read (an editor saved in the meantime), it
// is kept as a kept copy and a notice says so. Elsewhere the file's identity
// is checked again just before the rename and the write starts over when it
// changed. A file with other names (hard links) is replaced under this name
// only, and a notice says the others keep the old bytes.
//
// Fails with "读取 {} 失败：{}" when the old file exists but cannot be read,
// and with the message of the kept copy, the backup or the replacement when
// those fail; the file keeps its old bytes in every failure, and a failure
// never loses what the backups held: old backups are pruned only once the
// file has been replaced, never `spared` (the backup a restore puts back).
// A successful write also removes stray temporary files of its own naming
// (stray_temporaries.h).
//
// With `shown`, the old file (or its absence) must have that fingerprint
// (fingerprint.h) at each read before the write, or nothing is written and it
// fails with file_changed_since_shown(); a file that already holds `bytes`
// is left as it is and counts as written.
Result<WriteOutcome> write_config_file(const Context& ctx, const std::filesystem::path& file,
                                       std::string_view bytes, const BuiltConfig& built,
                                       const std::filesystem::path& spared = {},
                                       const std::optional<std::string>& shown = std::nullopt);

}  // namespace keyloom::opencode
