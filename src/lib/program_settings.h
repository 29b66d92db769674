// The application settings this program fixes for the shell: identity,
// the one window, the embedded page, the content policy, the permission set
// and the update facility's block.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/shell_settings.h"
#include "updater/settings.h"

namespace keyloom::lib {

// The page's content policy, without the per-page script hashes.
shell::ContentPolicy content_policy();

// Grants of the window `main`.
shell::PermissionSet permission_set();

// What the settings are built from; tests replace the parts they vary.
struct SettingsInputs {
  std::string version;
  const shell::AssetTable* assets = nullptr;
  const shell::AssetTable* icons = nullptr;
  updater::UpdateSettings updater;
};

// The built-in inputs: the program's version, its embedded files and its
// update settings.
SettingsInputs builtin_settings_inputs();

// Checks the version and the update settings and assembles the record.
Result<shell::ShellSettings> build_program_settings(SettingsInputs inputs);

}  // namespace keyloom::lib
