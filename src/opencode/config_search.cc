#include "opencode/config_search.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/text.h"
#include "platform/files/file_system.h"
#include "platform/system/machine_settings_dir.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

std::optional<Environment::NativeString> set_variable(const Context& ctx, std::string_view name) {
  std::optional<Environment::NativeString> value = ctx.env.variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// A path from the environment; a relative one is taken from where OpenCode starts.
std::optional<path> variable_path(const Context& ctx, std::string_view name) {
  std::optional<Environment::NativeString> value = set_variable(ctx, name);
  if (!value) return std::nullopt;
  path p(*value);
  if (p.is_relative()) {
    if (std::optional<path> cwd = ctx.env.working_directory()) p = *cwd / p;
  }
  return p;
}

bool project_config_disabled(const Context& ctx) {
  std::optional<Environment::NativeString> value =
      set_variable(ctx, "OPENCODE_DISABLE_PROJECT_CONFIG");
  if (!value) return false;
  const std::string text = ascii_lower(native_string_text(*value));
  return text == "1" || text == "true";
}

// The folders from `start` up to the first one holding ".git" (OpenCode's
// worktree), or up to the filesystem root; innermost first.
std::vector<path> folders_up(const Context& ctx, const path& start) {
  std::vector<path> out;
  path at = start.lexically_normal();
  if (!at.has_filename() && at.has_relative_path()) at = at.parent_path();
  for (std::size_t level = 0; level < kMaxWalkLevels; ++level) {
    out.push_back(at);
    if (ctx.fs.exists(at / ".git")) break;
    const path up = at.parent_path();
    if (up == at || up.empty()) break;
    at = up;
  }
  return out;
}

void add_file(std::vector<LayerSource>& out, const path& file, std::string variable = {}) {
  LayerSource s;
  s.file = file;
  s.base_dir = file.parent_path();
  s.variable = std::move(variable);
  out.push_back(std::move(s));
}

}  // namespace

std::vector<LayerSource> layer_sources(const Context& ctx, const ConfigLocation& location,
                                       LayerScope scope, OpenCodeLine /*line*/) {
  std::vector<LayerSource> out;
  const path& dir = location.dir;
  add_file(out, dir / "config.json");
  add_file(out, config_file_path(dir));
  out.back().ours = true;
  add_file(out, dir / "opencode.jsonc");

  if (std::optional<path> file = variable_path(ctx, "OPENCODE_CONFIG")) {
    add_file(out, *file, "OPENCODE_CONFIG");
  }

  const bool project = scope == LayerScope::kUserAndProject && !project_config_disabled(ctx);
  std::optional<path> start = project ? ctx.env.working_directory() : std::nullopt;
  std::vector<path> folders;
  if (start) folders = folders_up(ctx, *start);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    add_file(out, *it / "opencode.json");
    add_file(out, *it / "opencode.jsonc");
  }

  // The .opencode folders, each once, in OpenCode's order.
  std::vector<std::pair<path, std::string>> dirs;
  auto add_dir = [&](const path& d, std::string variable) {
    const path key = d.lexically_normal();
    for (const auto& [seen, unused] : dirs) {
      if (seen.lexically_normal() == key) return;
    }
    dirs.emplace_back(d, std::move(variable));
  };
  for (const path& folder : folders) {
    if (ctx.fs.exists(folder / ".opencode")) add_dir(folder / ".opencode", {});
  }
  if (ctx.fs.exists(location.home / ".opencode")) add_dir(location.home / ".opencode", {});
  if (std::optional<path> extra = variable_path(ctx, "OPENCODE_CONFIG_DIR")) {
    add_dir(*extra, "OPENCODE_CONFIG_DIR");
  }
  for (const auto& [d, variable] : dirs) {
    add_file(out, d / "opencode.json", variable);
    add_file(out, d / "opencode.jsonc", variable);
  }

  if (std::optional<Environment::NativeString> text =
          set_variable(ctx, "OPENCODE_CONFIG_CONTENT")) {
    LayerSource s;
    s.text = native_string_text(*text);
    s.variable = "OPENCODE_CONFIG_CONTENT";
    if (std::optional<path> cwd = ctx.env.working_directory()) s.base_dir = *cwd;
    out.push_back(std::move(s));
  }

  std::string managed_variable;
  path managed;
  if (std::optional<path> test_dir = variable_path(ctx, "OPENCODE_TEST_MANAGED_CONFIG_DIR")) {
    managed = *test_dir;
    managed_variable = "OPENCODE_TEST_MANAGED_CONFIG_DIR";
  } else {
    // OpenCode's administrator folder: every user gets it, none overrides it.
    managed = machine_settings_dir(ctx.env) / "opencode";
  }
  if (ctx.fs.exists(managed)) {
    for (const char* name : {"opencode.json", "opencode.jsonc"}) {
      add_file(out, managed / name, managed_variable);
      out.back().managed = true;
    }
  }
  return out;
}

}  // namespace keyloom::opencode
