/*
 * Assembles the shell's settings from inputs a caller can replace and from parts fixed here, the
 * content policy and the window's grants. build_program_settings checks the version and then the
 * update settings, returns the first failure, and fills in the record only when both have passed.
 */
#include "lib/program_settings.h"

#include "config/build_settings.h"
#include "lib/content_policy_source.h"
#include "lib/embedded_assets.h"
#include "shell/updater_facility.h"

namespace keyloom::lib {

shell::ContentPolicy content_policy() {
  shell::ContentPolicy policy;
  std::string_view rest = kContentPolicySource;
  // Takes one line a pass. Without a further line break, end is npos, so substr takes all that is
  // left and the loop ends; the last line needs no line break.
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    shell::PolicyDirective directive;
    while (!line.empty()) {
      const std::size_t blank = line.find(' ');
      const std::string_view word = line.substr(0, blank);
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
      // Leading or doubled blanks give empty words. Skipping them makes "img-src  a b" the name
      // img-src with the sources a and b.
      if (word.empty()) continue;
      if (directive.name.empty()) {
        directive.name = std::string(word);
      } else {
        directive.sources.emplace_back(word);
      }
    }
    // An empty line, or one of blanks only, adds no directive.
    if (!directive.name.empty()) policy.push_back(std::move(directive));
  }
  return policy;
}

shell::PermissionSet permission_set() {
  shell::PermissionSet set;
  const char* label = "main";
  for (const char* op :
       {"app.version", "resources.close", "opener.reveal_item", "process.restart", "updater.check",
        "updater.download", "updater.install", "updater.download_and_install", "keys.check"}) {
    set.grant(label, op);
  }
  shell::Grant open_url;
  // The scope comes from the built-in relay origin, so a relay_origin set in RunOptions changes
  // the key check but not what this grant covers.
  if (auto relay = shell::pattern_from_origin(build::kRelayOrigin))
    open_url.url_scope.push_back(*relay);
  set.grant(label, "opener.open_url", open_url);
  // process.exit and opener.open_path exist but are not granted.
  return set;
}

SettingsInputs builtin_settings_inputs() {
  SettingsInputs inputs;
  inputs.version = std::string(build::kVersion);
  // Only the addresses of the tables are kept here and passed on to the settings, so the tables
  // must outlive both.
  inputs.assets = &embedded_page_assets();
  inputs.icons = &embedded_icon_assets();
  inputs.updater = updater::builtin_update_settings();
  return inputs;
}

Result<shell::ShellSettings> build_program_settings(SettingsInputs inputs) {
  TRY_ASSIGN(std::string version, updater::running_version(inputs.version));
  // Moves only the updater out of inputs; the asset and icon pointers are still read from it
  // below.
  Result<updater::UpdateSettings> update = updater::validate_settings(std::move(inputs.updater));
  TRY(update);

  shell::ShellSettings settings;
  settings.identity = {std::string(build::kProductName), std::move(version),
                       std::string(build::kIdentifier)};
  shell::WindowSettings window;
  // permission_set makes its grants to this same label, so the two must change together.
  window.label = "main";
  window.title = std::string(build::kProductName);
  window.page = "/index.html";
  window.width = 540;
  window.height = 640;
  window.min_width = 460;
  window.min_height = 540;
  window.resizable = true;
  window.centred = true;
  window.zoom_shortcuts = false;
  // The stylesheet's --bg in both schemes (ui/assets/app.css).
  window.background_light = "#f5f6fa";
  window.background_dark = "#0f1218";
  settings.windows.push_back(window);
  settings.assets = inputs.assets;
  settings.icons = inputs.icons;
  settings.policy = content_policy();
  settings.permissions = permission_set();
  settings.update = std::move(*update);
  settings.paint_first = {"apply_config", "updater.install", "updater.download_and_install"};
  return settings;
}

}  // namespace keyloom::lib
