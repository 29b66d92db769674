// Settings of the user's own are never lost to the backup rotation: when the
// file about to be replaced holds anything Keyloom would not have written
// itself, its bytes are also kept as "{name}.lumox-{stamp}.kept" beside it.
// That name is outside the backup family (it does not end in ".bak"), so the
// backups' pruning never counts or deletes it; restore takes it like a
// backup. Kept copies have a pruning of their own: the five newest distinct
// contents stay. Each is a file for the owner alone, whatever the mode of the
// file it copies.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/lumox_names.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {

// "{name}.lumox-" ... ".kept", valid text.
inline bool is_kept_copy_of(const std::filesystem::path& config_file,
                            const std::filesystem::path& entry_name) {
  return in_family(config_file, entry_name, kKeptSuffix);
}

inline constexpr std::size_t kKeptCopiesKept = 5;

// The kept copies of `config_file`, oldest first. Fails only when the
// directory cannot be listed.
std::error_code kept_copies(FileSystem& fs, const std::filesystem::path& config_file,
                            std::vector<DirEntry>* out);

// A kept copy holding `bytes`: an existing one with the same bytes, else a
// new one written through a temporary file like a backup (owner-only).
// Fails with the message of the write.
Result<std::filesystem::path> keep_copy(const Context& ctx,
                                        const std::filesystem::path& config_file,
                                        std::string_view bytes);

// Deletes all but the five newest kept copies of distinct content, as
// prune_family (prune_backups.h); the ones in `spared` stay.
void prune_kept_copies(const Context& ctx, const std::filesystem::path& config_file,
                       const std::vector<std::filesystem::path>& spared);

// A configuration the caller already built from the template (any keys, any
// model) and its text, serialize(doc): what tells Keyloom's own files, so
// that the template is not parsed a second time for it.
struct BuiltConfig {
  const Document& doc;
  std::string_view text;
};

// False exactly when the bytes are what Keyloom writes: the built-in template
// in its own layout and member order, with any texts as the three keys and
// any text as "model". Blank bytes hold nothing either. Anything else (other
// members, other providers, other values, comments, not JSON) is the user's.
bool holds_own_settings(std::string_view old_bytes, const BuiltConfig& built);

// The members of the old document that the new one lacks, by dotted path:
// top-level members ("mcp"), providers ("provider.myrelay"), and deeper
// members of objects both have ("provider.lumox-openai.models.my-model").
// Read as JSONC; empty when either is no object. At most 30, then "…".
std::vector<std::string> members_not_carried(std::string_view old_bytes,
                                             std::string_view new_bytes);

struct OwnSettings {
  std::optional<std::filesystem::path> kept_copy;  // the copy holding the old bytes
  std::vector<std::string> not_carried;
};

// Nothing to do when the old bytes hold no settings of the user's own. Else
// keeps them (keep_copy) and names what the new bytes do not carry over. `built` as for
// holds_own_settings. Fails with the message of the write.
Result<OwnSettings> keep_own_settings(const Context& ctx, const std::filesystem::path& config_file,
                                      std::string_view old_bytes, std::string_view new_bytes,
                                      const BuiltConfig& built);

}  // namespace keyloom::opencode
