#include "opencode/config_search.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/text.h"
#include "opencode/key_rule.h"
#include "platform/files/file_system.h"
#include "platform/files/utf8_path.h"
#include "platform/system/machine_settings_dir.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// A ".git" file is a line "gitdir: <folder>"; anything longer is not one.
constexpr std::size_t kMaxGitFileBytes = 4096;

std::optional<Environment::NativeString> set_variable(const Context& ctx, std::string_view name) {
  std::optional<Environment::NativeString> value = ctx.env.variable(name);
  // An empty value counts as unset, so an empty OPENCODE_CONFIG adds no layer.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A path from the environment; a relative one is taken from where OpenCode starts.
std::optional<path> variable_path(const Context& ctx, std::string_view name) {
  std::optional<Environment::NativeString> value = set_variable(ctx, name);
  if (!value) return std::nullopt;
  path p(*value);
  if (p.is_relative()) {
    // Without a known working directory the path stays relative.
    if (std::optional<path> cwd = ctx.env.working_directory()) p = *cwd / p;
  }
  return p;
}

bool project_config_disabled(const Context& ctx) {
  std::optional<Environment::NativeString> value =
      set_variable(ctx, "OPENCODE_DISABLE_PROJECT_CONFIG");
  if (!value) return false;
  // Case is ignored: "TRUE" disables, while "0" or "yes" does not.
  const std::string text = ascii_lower(native_string_text(*value));
  return text == "1" || text == "true";
}

enum class GitMark { kNone, kRoot, kUnnamable };

// Whether `folder` is a git worktree's top: a ".git" folder, or a ".git"
// file whose "gitdir:" names a folder that exists (a dangling one is left
// by a removed worktree and makes no repository). kUnnamable when the
// system cannot name the folder at all.
GitMark git_mark(const Context& ctx, const path& folder) {
  const path git = folder / ".git";
  FileStatus status;
  if (std::error_code ec = ctx.fs.status(git, &status)) {
    return is_name_too_long(ec) ? GitMark::kUnnamable : GitMark::kNone;
  }
  if (status.kind != FileStatus::Kind::kFile) return GitMark::kRoot;
  std::string bytes;
  if (ctx.fs.read_small_file(git, kMaxGitFileBytes, &bytes)) return GitMark::kNone;
  constexpr std::string_view kGitDir = "gitdir:";
  const std::string_view text = trim_white_space(bytes);
  if (text.substr(0, kGitDir.size()) != kGitDir) return GitMark::kNone;
  path target = path_from_utf8(trim_white_space(text.substr(kGitDir.size())));
  if (target.empty()) return GitMark::kNone;
  if (target.is_relative()) target = folder / target;
  return ctx.fs.exists(target) ? GitMark::kRoot : GitMark::kNone;
}

// The folders from `start` up, innermost first: OpenCode 1 stops at the
// first one that is a git worktree's top, OpenCode 2 goes on to the
// filesystem root. A folder the system cannot name ends the walk.
std::vector<path> folders_up(const Context& ctx, const path& start, OpenCodeLine line) {
  std::vector<path> out;
  path at = start.lexically_normal();
  if (!at.has_filename() && at.has_relative_path()) at = at.parent_path();
  for (std::size_t level = 0; level < kMaxWalkLevels; ++level) {
    const GitMark mark = git_mark(ctx, at);
    if (mark == GitMark::kUnnamable) break;
    out.push_back(at);
    if (mark == GitMark::kRoot && line == OpenCodeLine::kOne) break;
    const path up = at.parent_path();
    if (up == at || up.empty()) break;
    at = up;
  }
  return out;
}

LayerSource file_source(const path& file, std::string variable = {}) {
  LayerSource s;
  s.file = file;
  s.base_dir = file.parent_path();
  s.variable = std::move(variable);
  return s;
}

void add_file(std::vector<LayerSource>& out, const path& file, std::string variable = {}) {
  out.push_back(file_source(file, std::move(variable)));
}

void add_agents(std::vector<LayerSource>& out, const path& folder, std::string variable = {}) {
  LayerSource s;
  s.agents = folder;
  s.variable = std::move(variable);
  out.push_back(std::move(s));
}

// The configuration folder this OpenCode reads, when it is not Keyloom's:
// a relative XDG_CONFIG_HOME is taken from the start folder, and OpenCode 2's
// OPENCODE_CONFIG_DIR replaces the folder.
struct GlobalFolder {
  path dir;
  std::string variable;  // what moved it, empty when it is Keyloom's
};

GlobalFolder global_folder(const Context& ctx, const ConfigLocation& location, OpenCodeLine line) {
  if (line == OpenCodeLine::kTwo) {
    if (std::optional<path> dir = variable_path(ctx, "OPENCODE_CONFIG_DIR")) {
      return {*dir, "OPENCODE_CONFIG_DIR"};
    }
  }
  if (std::optional<Environment::NativeString> xdg = set_variable(ctx, "XDG_CONFIG_HOME")) {
    if (path(*xdg).is_relative()) {
      std::optional<path> cwd = ctx.env.working_directory();
      return {cwd ? *cwd / path(*xdg) / "opencode" : path(*xdg) / "opencode", "XDG_CONFIG_HOME"};
    }
  }
  return {location.dir, {}};
}

bool same_folder(const path& a, const path& b) {
  return (a / "").lexically_normal() == (b / "").lexically_normal();
}

// The configuration folder's files; Keyloom's file among them, or marked as
// not read when this OpenCode reads another folder.
void add_global(std::vector<LayerSource>& out, const ConfigLocation& location,
                const GlobalFolder& global, OpenCodeLine line) {
  const bool moved = !global.variable.empty() && !same_folder(global.dir, location.dir);
  if (moved) {
    LayerSource ours = file_source(config_file_path(location.dir));
    ours.ours = true;
    ours.not_read_because = global.variable;
    ours.read_instead = global.dir;
    out.push_back(std::move(ours));
  }
  const path& dir = moved ? global.dir : location.dir;
  const std::string variable = moved ? global.variable : std::string();
  if (line == OpenCodeLine::kOne) add_file(out, dir / "config.json", variable);
  add_file(out, config_file_path(dir), variable);
  out.back().ours = !moved;
  add_file(out, dir / "opencode.jsonc", variable);
}

void add_config_content(const Context& ctx, std::vector<LayerSource>& out) {
  std::optional<Environment::NativeString> text = set_variable(ctx, "OPENCODE_CONFIG_CONTENT");
  if (!text) return;
  LayerSource s;
  s.text = native_string_text(*text);
  s.variable = "OPENCODE_CONFIG_CONTENT";
  if (std::optional<path> cwd = ctx.env.working_directory()) s.base_dir = *cwd;
  out.push_back(std::move(s));
}

void add_managed(const Context& ctx, std::vector<LayerSource>& out, OpenCodeLine line) {
  std::string variable;
  // OpenCode's administrator folder: every user gets it, none overrides it.
  path managed = machine_settings_dir(ctx.env) / "opencode";
  if (line == OpenCodeLine::kOne) {
    if (std::optional<path> test_dir = variable_path(ctx, "OPENCODE_TEST_MANAGED_CONFIG_DIR")) {
      managed = *test_dir;
      variable = "OPENCODE_TEST_MANAGED_CONFIG_DIR";
    }
  }
  if (!ctx.fs.exists(managed)) return;
  for (const char* name : {"opencode.json", "opencode.jsonc"}) {
    add_file(out, managed / name, variable);
    out.back().managed = true;
  }
}

void add_folder_files(std::vector<LayerSource>& out, const path& dir,
                      const std::string& variable = {}) {
  for (const char* name : {"opencode.json", "opencode.jsonc"}) add_file(out, dir / name, variable);
}

std::vector<path> walk(const Context& ctx, LayerScope scope, OpenCodeLine line) {
  const bool project = scope == LayerScope::kUserAndProject && !project_config_disabled(ctx);
  std::optional<path> start = project ? ctx.env.working_directory() : std::nullopt;
  return start ? folders_up(ctx, *start, line) : std::vector<path>();
}

std::vector<LayerSource> line_one_sources(const Context& ctx, const ConfigLocation& location,
                                          LayerScope scope) {
  std::vector<LayerSource> out;
  const GlobalFolder global = global_folder(ctx, location, OpenCodeLine::kOne);
  add_global(out, location, global, OpenCodeLine::kOne);
  if (std::optional<path> file = variable_path(ctx, "OPENCODE_CONFIG")) {
    add_file(out, *file, "OPENCODE_CONFIG");
  }
  const std::vector<path> folders = walk(ctx, scope, OpenCodeLine::kOne);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    add_folder_files(out, *it);
  }

  // The configuration folders, each once, in OpenCode's order: only the
  // .opencode folders and OPENCODE_CONFIG_DIR have their files read here.
  struct Folder {
    path dir;
    std::string variable;
    bool files = false;
  };
  std::vector<Folder> dirs{{global.dir, {}, false}};
  auto add_dir = [&](const path& d, std::string variable) {
    for (Folder& seen : dirs) {
      if (!same_folder(seen.dir, d)) continue;
      // Named again by OPENCODE_CONFIG_DIR: its files are read (again).
      if (!variable.empty()) {
        seen.files = true;
        seen.variable = std::move(variable);
      }
      return;
    }
    dirs.push_back({d, std::move(variable), true});
  };
  for (const path& folder : folders) {
    if (ctx.fs.exists(folder / ".opencode")) add_dir(folder / ".opencode", {});
  }
  if (ctx.fs.exists(location.home / ".opencode")) add_dir(location.home / ".opencode", {});
  if (std::optional<path> extra = variable_path(ctx, "OPENCODE_CONFIG_DIR")) {
    add_dir(*extra, "OPENCODE_CONFIG_DIR");
  }
  for (const Folder& d : dirs) {
    // Keyloom's file among them is recognised by its path, and read again.
    if (d.files) add_folder_files(out, d.dir, d.variable);
    add_agents(out, d.dir, d.variable);
  }
  add_config_content(ctx, out);
  add_managed(ctx, out, OpenCodeLine::kOne);
  return out;
}

std::vector<LayerSource> line_two_sources(const Context& ctx, const ConfigLocation& location,
                                          LayerScope scope) {
  std::vector<LayerSource> out;
  const GlobalFolder global = global_folder(ctx, location, OpenCodeLine::kTwo);
  add_global(out, location, global, OpenCodeLine::kTwo);
  add_agents(out, global.dir, global.variable);
  if (std::optional<path> file = variable_path(ctx, "OPENCODE_CONFIG")) {
    add_file(out, *file, "OPENCODE_CONFIG");
  }
  const std::vector<path> folders = walk(ctx, scope, OpenCodeLine::kTwo);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    add_folder_files(out, *it);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    const path dir = *it / ".opencode";
    if (!ctx.fs.exists(dir)) continue;
    add_folder_files(out, dir);
    add_agents(out, dir);
  }
  add_config_content(ctx, out);
  add_managed(ctx, out, OpenCodeLine::kTwo);
  return out;
}

}  // namespace

std::vector<LayerSource> layer_sources(const Context& ctx, const ConfigLocation& location,
                                       LayerScope scope, OpenCodeLine line) {
  return line == OpenCodeLine::kOne ? line_one_sources(ctx, location, scope)
                                    : line_two_sources(ctx, location, scope);
}

}  // namespace keyloom::opencode
