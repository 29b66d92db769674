// Deployment values fixed when the program is built. Defined in one generated
// source from the CMake cache, so the engine, the page and the updater agree.
#pragma once

#include <string_view>

namespace keyloom::build {

extern const std::string_view kProductName;  // "Keyloom"
extern const std::string_view kVersion;      // "0.1.5"
extern const std::string_view kIdentifier;   // "com.lumox.keyloom"
extern const std::string_view kRelayOrigin;  // e.g. "https://api.lumox.dev"
extern const std::string_view kKeyPrefix;    // e.g. "sk-"
extern const std::string_view kSchemaUrl;    // OpenCode's config schema address
extern const std::string_view kUpdateEndpointMain;
extern const std::string_view kUpdateEndpointSecond;
extern const std::string_view kUpdatePubkey;  // base64 of a minisign public-key file

}  // namespace keyloom::build
