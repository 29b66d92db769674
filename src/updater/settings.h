// The update facility's settings: where to look for releases, which key
// signs them and how the installer is started. They are fixed when the
// program is built (builtin_update_settings) and checked once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::updater {

// How the Windows installer is asked to run.
enum class InstallMode { kBasicUi, kQuiet, kPassive };

struct UpdateSettings {
  // Endpoint URL texts, asked in this order. May hold placeholders
  // ({{current_version}}, {{target}}, {{arch}}, {{bundle_type}}).
  std::vector<std::string> endpoints;
  // Base64 of the minisign public-key file that release signatures must verify against.
  std::string pubkey;
  // When true, a signature whose trusted comment names no version is refused.
  bool require_signed_version = false;
  InstallMode install_mode = InstallMode::kPassive;
  std::vector<std::string> installer_args;
  // When false, only a strictly newer version is offered.
  bool allow_downgrades = false;
  // Permits non-https endpoints in the settings check. Off in this program.
  bool dangerous_insecure_transport_protocol = false;
  // Kept so the settings have their full shape; they have no effect:
  // certificate and host-name verification always take place.
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// Refuses settings the facility cannot run with: a missing signing key, or an
// endpoint that is not https (unless the insecure-transport switch is on).
Result<UpdateSettings> validate_settings(UpdateSettings settings);

// The running program's version as the update check compares it with the
// offered one ("0.1.5"), or why the text is no such version.
Result<std::string> running_version(std::string_view text);

// The settings this program is built with: the two endpoints and the signing
// key from the build settings, a signed version required, passive installs.
UpdateSettings builtin_update_settings();

}  // namespace keyloom::updater
