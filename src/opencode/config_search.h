// Where OpenCode looks for its configuration, in the order it merges what it
// finds (later layers win, member by member):
//   1. config.json, opencode.json (Keyloom's file), opencode.jsonc in the
//      configuration folder;
//   2. the file named by OPENCODE_CONFIG;
//   3. the project's opencode.json and opencode.jsonc in every folder from the
//      git root (without git: the filesystem root) down to the folder OpenCode
//      starts in, the .jsonc after the .json of the same folder;
//   4. opencode.json and opencode.jsonc in the .opencode folders from the
//      start folder up to the git root (the innermost first, so an outer one
//      wins), then in ~/.opencode, then in OPENCODE_CONFIG_DIR;
//   5. the text of OPENCODE_CONFIG_CONTENT;
//   6. the managed folder (opencode in machine_settings_dir, or
//      OPENCODE_TEST_MANAGED_CONFIG_DIR), which wins over everything.
// OPENCODE_DISABLE_PROJECT_CONFIG set to "1" or "true" leaves out 3 and the
// project's .opencode folders. Only the start folder's layers depend on
// where OpenCode starts: LayerScope::kUser leaves them out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "opencode/engine.h"
#include "opencode/location.h"
#include "opencode/opencode_line.h"

namespace keyloom::opencode {

// How far up from the start folder the search walks at most.
inline constexpr std::size_t kMaxWalkLevels = 64;

struct LayerSource {
  std::optional<std::filesystem::path> file;  // a file, or else `text`
  std::string text;
  std::string variable;            // the environment variable that names it, if one does
  std::filesystem::path base_dir;  // where its relative {file:} references start
  bool ours = false;               // Keyloom's own file
  bool managed = false;            // from the managed folder
};

// The layers in merge order; files are named whether or not they exist.
std::vector<LayerSource> layer_sources(const Context& ctx, const ConfigLocation& location,
                                       LayerScope scope, OpenCodeLine line = OpenCodeLine::kOne);

}  // namespace keyloom::opencode
