// The release manifest that the update service answers: strict reading of the
// response body as JSON, validation of the manifest's members, and the choice
// of the download for this platform.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "updater/rfc3339.h"
#include "updater/semver.h"

namespace keyloom::updater {

// Deepest nesting of arrays and objects that a response body may have.
inline constexpr int kMaxJsonDepth = 128;
// A real manifest is under a kilobyte; a body beyond this is no manifest,
// and reading on would only let the server fill the memory.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// The check's error for a body beyond kMaxManifestBytes from `url`.
std::string manifest_too_large_text(std::string_view url);

struct PlatformEntry {
  std::string url;  // normalised by the URL parser
  std::string signature;
};

struct Manifest {
  Version version;  // leading "v"s dropped
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Multi-platform form: the entries of `platforms` in the order received.
  std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
  // Single-platform form (no `platforms`): the top-level url and signature.
  std::optional<PlatformEntry> single;
};

// Strict JSON: one value, no byte order mark before it, white space after
// it only, nesting at most kMaxJsonDepth deep. The error is the JSON reader's reason.
Result<nlohmann::ordered_json> parse_json_text(std::string_view text);

// Checks a JSON value against the manifest format; members holding null
// count as absent. The error names the offending member.
Result<Manifest> parse_manifest(const nlohmann::ordered_json& json);

// The download for the first of `keys` present in the manifest (the single
// entry in the single-platform form). `caller_target` selects the message
// for a missing key: a caller's exact target, or the built-in fallback list.
Result<PlatformEntry> choose_platform(const Manifest& manifest,
                                      const std::vector<std::string>& keys, bool caller_target);

// Parses an absolute URL and answers it in the parser's normalised form; the
// error is the parser's message.
Result<std::string> normalize_url(const std::string& text);

}  // namespace keyloom::updater
