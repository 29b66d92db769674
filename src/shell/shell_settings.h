// Everything the program fixes for the shell before it runs: identity, the
// windows, the embedded page and icons, the content policy, the permission
// set and the update facility's settings block.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/content_policy.h"
#include "shell/permissions.h"
#include "updater/settings.h"

namespace keyloom::shell {

struct Identity {
  std::string product_name;
  std::string version;     // already checked as a semantic version
  std::string identifier;  // reverse-domain, also names the data folder
};

struct WindowSettings {
  std::string label = "main";
  std::string title;
  std::string page = "/index.html";  // asset path loaded at start
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool centred = true;
  bool zoom_shortcuts = false;
  // The page's own background ("#rrggbb") in the light and the dark scheme:
  // the window shows it from its first frame, before the page has painted.
  // Empty: the toolkit's default.
  std::string background_light;
  std::string background_dark;
};

struct ShellSettings {
  Identity identity;
  std::vector<WindowSettings> windows;
  const AssetTable* assets = nullptr;  // the page files, served to the windows
  const AssetTable* icons = nullptr;   // PNG images of the window icon, any sizes
  ContentPolicy policy;
  PermissionSet permissions;
  // The update facility's block; without it the facility has no endpoints.
  std::optional<updater::UpdateSettings> update;
  // Commands that write or end the program: the busy state the page drew
  // before sending one must be on screen before it holds the window's
  // thread (or the process ends). The others are answered at once.
  std::set<std::string, std::less<>> paint_first;
};

// The custom scheme and host under which the embedded page is served.
inline constexpr const char* kAppScheme = "keyloom";
inline constexpr const char* kAppHost = "app";

}  // namespace keyloom::shell
