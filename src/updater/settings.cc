/*
 * Supplies the built-in update settings, checks settings before use and normalises the running
 * version's text. The check reads each endpoint's scheme with libcurl's URL parser rather than by
 * comparing prefixes, and hands the settings back unchanged when they pass.
 */
#include "updater/settings.h"

#include <curl/curl.h>

#include <string>
#include <utility>

#include "base/text.h"
#include "config/build_settings.h"
#include "updater/semver.h"

namespace keyloom::updater {
namespace {

constexpr char kInsecureEndpoint[] =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The scheme as the URL parser reads it, lower-cased; empty when the text is
// no absolute URL at all.
std::string scheme_of(const std::string& url) {
  std::string scheme;
  CURLU* handle = curl_url();
  if (handle == nullptr) return scheme;
  // The flag lets schemes through that this libcurl cannot transfer, so that they are still
  // reported by name.
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part != nullptr) {
      scheme = part;
    }
    // The caller owns the text from curl_url_get, so it is copied first and then released;
    // curl_free accepts null.
    curl_free(part);
  }
  curl_url_cleanup(handle);
  return ascii_lower(scheme);
}

}  // namespace

Result<UpdateSettings> validate_settings(UpdateSettings settings) {
  if (settings.pubkey.empty()) {
    return Err("The updater settings lack the `pubkey` field: a signing key is required.");
  }
  if (!settings.dangerous_insecure_transport_protocol) {
    for (const std::string& endpoint : settings.endpoints) {
      // An endpoint that does not parse has an empty scheme and is refused here as well.
      if (scheme_of(endpoint) != "https") return Err(kInsecureEndpoint);
    }
  }
  return settings;
}

Result<std::string> running_version(std::string_view text) {
  TRY_ASSIGN(Version version, parse_version(text));
  return version.to_string();
}

UpdateSettings builtin_update_settings() {
  UpdateSettings settings;
  settings.endpoints = {std::string(build::kUpdateEndpointMain),
                        std::string(build::kUpdateEndpointSecond)};
  settings.pubkey = std::string(build::kUpdatePubkey);
  settings.require_signed_version = true;
  settings.install_mode = InstallMode::kPassive;
  return settings;
}

}  // namespace keyloom::updater
