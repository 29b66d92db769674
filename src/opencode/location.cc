#include "opencode/location.h"

#include <vector>

#include "base/path_text.h"
#include "opencode/messages.h"
#include "platform/files/path_rules.h"

namespace keyloom::opencode {
namespace {

using std::filesystem::path;

// Components without the empty one a trailing separator leaves.
std::vector<path> components(const path& p) {
  std::vector<path> out;
  for (const path& c : p) {
    if (!c.empty()) out.push_back(c);
  }
  return out;
}

// Component by component, each as the file system compares names (Windows
// ignores letter case: c:\users\ann is C:\Users\ann).
bool same_components(const std::vector<path>& a, const std::vector<path>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_name(a[i], b[i])) return false;
  }
  return true;
}

bool is_separator(path::value_type c) {
  return c == path::preferred_separator || c == static_cast<path::value_type>('/');
}

}  // namespace

Result<ConfigLocation> resolve_config_dir(Environment& env) {
  Result<path> home = env.home_directory();
  if (!home) return Err(no_home(home.error()));
  if (auto xdg = env.variable("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    path base(*xdg);
    if (is_absolute_path(base)) return ConfigLocation{base / "opencode", *home};
  }
  return ConfigLocation{*home / ".config" / "opencode", *home};
}

path config_file_path(const path& dir) { return dir / "opencode.json"; }

std::string display_path(const path& home, const path& p) {
  const std::vector<path> home_parts = components(home);
  if (home_parts.empty()) return path_text(p);
  const path::string_type& native = p.native();
  const auto shortened = [&](std::size_t rest) {
    while (rest < native.size() && is_separator(native[rest])) ++rest;
    path shown("~");
    shown += path::preferred_separator;
    shown += native.substr(rest);
    return path_text(shown);
  };
  // The usual case, a path built from the home directory itself: its text
  // is a prefix ending at a separator. A shorter prefix naming the same
  // components differs from it only by separators, so it shortens alike.
  const path::string_type& home_native = home.native();
  const std::size_t h = home_native.size();
  if (native.compare(0, h, home_native) == 0 &&
      (native.size() == h || is_separator(native[h]) || is_separator(home_native[h - 1]))) {
    return shortened(h);
  }
  // Otherwise find the prefix of the native text that names the home
  // directory, so the remainder keeps its separators as they are.
  for (std::size_t i = 1; i <= native.size(); ++i) {
    const bool boundary =
        i == native.size() || is_separator(native[i]) || is_separator(native[i - 1]);
    if (!boundary) continue;
    if (same_components(components(path(native.substr(0, i))), home_parts)) return shortened(i);
  }
  return path_text(p);
}

}  // namespace keyloom::opencode
