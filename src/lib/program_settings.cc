#include "lib/program_settings.h"

#include "config/build_settings.h"
#include "lib/embedded_assets.h"
#include "shell/updater_facility.h"
#include "updater/semver.h"

namespace keyloom::lib {

shell::ContentPolicy content_policy() {
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"connect-src", {"'self'", "ipc:", "http://bridge.localhost"}},
      {"base-uri", {"'none'"}},
      {"object-src", {"'none'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
  };
}

shell::PermissionSet permission_set() {
  shell::PermissionSet set;
  const char* label = "main";
  for (const char* op : {"app.version", "resources.close", "opener.reveal_item", "process.restart",
                         "updater.check", "updater.download", "updater.install",
                         "updater.download_and_install"}) {
    set.grant(label, op);
  }
  shell::Grant open_url;
  if (auto relay = shell::pattern_from_origin(build::kRelayOrigin)) open_url.url_scope.push_back(*relay);
  set.grant(label, "opener.open_url", open_url);
  // process.exit and opener.open_path exist but are not granted.
  return set;
}

SettingsInputs builtin_settings_inputs() {
  SettingsInputs inputs;
  inputs.version = std::string(build::kVersion);
  inputs.assets = &embedded_page_assets();
  inputs.icons = &embedded_icon_assets();
  inputs.updater = updater::builtin_update_settings();
  return inputs;
}

Result<shell::ShellSettings> build_program_settings(SettingsInputs inputs) {
  Result<updater::Version> version = updater::parse_version(inputs.version);
  TRY(version);
  Result<updater::UpdateSettings> update = updater::validate_settings(std::move(inputs.updater));
  TRY(update);

  shell::ShellSettings settings;
  settings.identity = {std::string(build::kProductName), version->to_string(),
                       std::string(build::kIdentifier)};
  shell::WindowSettings window;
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
  settings.windows.push_back(window);
  settings.assets = inputs.assets;
  settings.icons = inputs.icons;
  settings.policy = content_policy();
  settings.permissions = permission_set();
  settings.facility_settings[shell::kUpdaterSettingsKey] = std::move(*update);
  return settings;
}

}  // namespace keyloom::lib
