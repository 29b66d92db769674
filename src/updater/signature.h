// The update's proof of origin: the minisign signature over the downloaded
// bytes, then the rule that the signature names the announced version, so that
// an altered manifest cannot make a genuine older release install as "new".
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"

namespace keyloom::updater {

// The rest of the first tab-separated field of the trusted comment that
// begins with "version:", unchanged; none without such a field.
std::optional<std::string_view> signed_version_field(std::string_view trusted_comment);

// Whether the signed version agrees with the announced one (see
// verify_update); the error is the user-facing text.
Status check_signed_version(std::string_view trusted_comment, std::string_view announced_version,
                            bool require_signed_version);

// Decodes the key and the signature (both base64 texts), verifies the
// signature over data, then checks the signed version against
// announced_version. On failure nothing may be installed.
Status verify_update(std::string_view data, std::string_view signature_b64, std::string_view pubkey_b64,
                     std::string_view announced_version, bool require_signed_version);

}  // namespace keyloom::updater
