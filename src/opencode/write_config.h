// Replacing the configuration file with new bytes the careful way: nothing is
// written when it already holds them, and different old bytes are saved to a
// backup before the file is replaced (old backups are pruned after that).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "opencode/engine.h"
#include "opencode/kept_copy.h"

namespace keyloom::opencode {

struct WriteOutcome {
  bool created = false;               // there was no file before
  bool unchanged = false;             // the file already held exactly these bytes
  std::optional<std::string> backup;  // file name of the backup made, if any
  OwnSettings own;                    // the user's own settings the old bytes held
};

// Old bytes holding settings of the user's own are kept first (kept_copy.h);
// `built` is what the caller built from the template, to tell them.
// Fails with "读取 {} 失败：{}" when the old file exists but cannot be read,
// and with the message of the kept copy, the backup or the replacement when
// those fail; the file keeps its old bytes in every failure, and a failure
// never loses what the backups held: old backups are pruned only once the
// file has been replaced.
Result<WriteOutcome> write_config_file(const Context& ctx, const std::filesystem::path& file,
                                       std::string_view bytes, const BuiltConfig& built);

}  // namespace keyloom::opencode
