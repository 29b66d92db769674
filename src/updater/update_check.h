// The update check: asks the configured endpoints one after another for the
// release manifest and answers the newer release, if any, as an Update that
// the download and installation work from.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "http/http_client.h"
#include "updater/semver.h"
#include "updater/settings.h"

namespace keyloom::updater {

// The kind of installer the program was delivered with.
enum class BundleType { kNsis, kMsi, kDeb, kRpm, kAppImage, kUnknown };
inline constexpr std::string_view kArch = "x86_64";

// The system part of the platform keys ("windows", "linux") and the kind of
// package this build ships as; the default is the running system's.
struct ProgramPlatform {
  std::string os;
  BundleType bundle = BundleType::kUnknown;
};
ProgramPlatform program_platform();

// Why one endpoint gave no release, for a caller that explains each in its
// own words.
struct EndpointFailure {
  std::string url;
  long status = 0;                              // the HTTP status, when one came
  std::optional<http::HttpError::Cause> cause;  // no answer: what failed
  bool bad_manifest = false;                    // an answer, but no valid release manifest
  std::string message;                          // the facility's own (English) text
  http::ProxyUsed proxy = {};                   // no answer: the proxy it went through
};

struct CheckOptions {
  std::vector<std::pair<std::string, std::string>> headers;  // added to every request
  std::optional<std::uint64_t> timeout_ms;                   // total limit for each request
  std::optional<std::string> proxy;
  std::optional<std::string> target;              // exact platform key; also {{target}}
  ProgramPlatform platform = program_platform();  // keys tried without a target
  // Extra trusted CA certificates: tests only (see http::HttpClientOptions::ca_file).
  std::optional<std::string> ca_file;
  // When set, each endpoint that gave no release is added here, in order.
  std::vector<EndpointFailure>* failures = nullptr;
};

// (Its destructor may throw only as nlohmann::json's does, see document.cc.)
struct Update {                     // NOLINT(bugprone-exception-escape)
  std::string current_version;      // the running version, as written by Version
  std::string version;              // the offered version, leading "v"s dropped
  std::optional<std::string> date;  // pub_date in RFC 3339, offset kept
  std::optional<std::string> body;  // notes
  nlohmann::ordered_json raw_json;  // the manifest as received
  std::string download_url;
  std::string signature;
  http::HeaderList headers;  // the check's caller headers, sent again with the download
  std::optional<std::string> proxy;
  std::optional<std::string> ca_file;
  UpdateSettings settings;
};

// Asks the endpoints; null when there is no newer release (or an endpoint
// answered 204). The error is the text the page shows.
Result<std::optional<Update>> check_for_update(const UpdateSettings& settings,
                                               const CheckOptions& options);

// {rid, currentVersion, version, date, body, rawJson}: the handle the page gets.
nlohmann::ordered_json handle_json(const Update& update, std::uint64_t rid);

// --- the pieces of the check, exposed for tests ---

std::string_view bundle_type_name(BundleType type);  // "unknown" for unknown
BundleType bundle_type_of(std::string_view name);    // unknown for other names

// Percent-encodes the bytes 0x00-0x1F, 0x7F, '+' and 0x80 and above.
std::string percent_encode_version(std::string_view version);

// Replaces the encoded placeholders, then the written ones, each over the
// whole text, in the order current_version, target, arch, bundle_type.
std::string substitute_placeholders(std::string endpoint, std::string_view current_version,
                                    std::string_view target, std::string_view arch,
                                    BundleType bundle);

// The platform keys tried, in order: the caller's target alone, or
// "{os}-x86_64-{bundle}" (known bundle kinds only) then "{os}-x86_64".
std::vector<std::string> platform_keys(const std::optional<std::string>& target,
                                       const ProgramPlatform& platform);

// Whether `offered` is to be offered to a program running `current`.
bool is_offered(const Version& current, const Version& offered, bool allow_downgrades);

}  // namespace keyloom::updater
