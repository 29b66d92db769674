// Where OpenCode looks for its configuration, in the order it merges what it
// finds (later layers win, member by member). The two lines differ.
//
// OpenCode 1:
//   1. config.json, opencode.json (Keyloom's file), opencode.jsonc in the
//      configuration folder;
//   2. the file named by OPENCODE_CONFIG;
//   3. the project's opencode.json and opencode.jsonc in every folder from the
//      git root (without git: the filesystem root) down to the folder OpenCode
//      starts in, the .jsonc after the .json of the same folder;
//   4. the configuration folder's markdown agents, then opencode.json and
//      opencode.jsonc and the markdown agents of the .opencode folders from
//      the start folder up to the git root (the innermost first, so an outer
//      one wins), then of ~/.opencode, then of OPENCODE_CONFIG_DIR (which
//      reads Keyloom's file again when it is the configuration folder);
//   5. the text of OPENCODE_CONFIG_CONTENT;
//   6. the managed folder (opencode in machine_settings_dir, or
//      OPENCODE_TEST_MANAGED_CONFIG_DIR), which wins over everything.
// OpenCode 2:
//   1. opencode.json, opencode.jsonc in the configuration folder, which
//      OPENCODE_CONFIG_DIR replaces (Keyloom's file is then not read);
//   2. the file named by OPENCODE_CONFIG;
//   3. opencode.json and opencode.jsonc in every folder from the filesystem
//      root down to the start folder (no stop at a git root);
//   4. the .opencode folders on the same walk, outermost first (~/.opencode
//      only when the start folder is under the home);
//   5. OPENCODE_CONFIG_CONTENT;
//   6. the managed folder (the machine settings folder's opencode/ alone).
// A relative XDG_CONFIG_HOME is taken from the start folder by both: their
// configuration folder is then <start>/<it>/opencode, not the one Keyloom
// writes. OPENCODE_DISABLE_PROJECT_CONFIG set to "1" or "true" leaves out the
// project's files and .opencode folders. Only the start folder's layers
// depend on where OpenCode starts: LayerScope::kUser leaves them out. The
// walk ends at the first folder the system cannot name (its path too long).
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
  std::optional<std::filesystem::path> file;  // a file (named whether or not it exists),
  std::string text;                           // or else this text,
  // or else a configuration folder whose agent/, agents/ and mode/ hold markdown agents
  std::optional<std::filesystem::path> agents;
  std::string variable;            // the environment variable that names it, if one does
  std::filesystem::path base_dir;  // where its relative {file:} references start
  bool ours = false;               // Keyloom's own file
  bool managed = false;            // from the managed folder
  // For Keyloom's file: the variable that makes this OpenCode read another
  // configuration folder instead (then the file is not read at all).
  std::string not_read_because;
  std::filesystem::path read_instead;  // the folder it reads instead
};

// The layers in merge order.
std::vector<LayerSource> layer_sources(const Context& ctx, const ConfigLocation& location,
                                       LayerScope scope, OpenCodeLine line = OpenCodeLine::kOne);

}  // namespace keyloom::opencode
