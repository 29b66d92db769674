/*
 * Turns the configured endpoints into at most one offered update. check_for_update fills in an
 * endpoint's placeholders, has ask fetch and classify the reply, and moves to the next endpoint
 * only after no response, a bad status or an invalid manifest. The first valid manifest or 204
 * ends the search. A manifest found is then compared with the running version, matched to a
 * platform entry and copied into an Update together with the settings the download needs.
 */
#include "updater/update_check.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/text.h"
#include "config/build_settings.h"
#include "platform/system/os_name.h"
#include "updater/manifest.h"
#include "updater/rfc3339.h"

namespace keyloom::updater {
namespace {

// How one endpoint answered.
struct Answer {
  // Status 204 gives kNoUpdate, another status outside 200-299 gives kNotOk, and JSON that is no
  // valid manifest gives kBadManifest.
  enum Kind { kNoResponse, kNoUpdate, kNotOk, kManifest, kBadManifest };
  explicit Answer(Kind k, std::string e = {}) : kind(k), error(std::move(e)) {}
  Kind kind;
  std::string error;                                              // kNoResponse, kBadManifest
  long status = 0;                                                // kNotOk
  http::HttpError::Cause cause = http::HttpError::Cause::kOther;  // kNoResponse
  http::ProxyUsed proxy;                                          // kNoResponse
  nlohmann::ordered_json json;
  Manifest parsed;
};

// An Err ends the whole check, while an Answer lets the caller decide whether to try the next
// endpoint. Send failures are answers; other transport failures, an oversized body and text that
// is not JSON are errors.
Result<Answer> ask(const std::string& url, const http::HttpClient& client,
                   const http::HeaderList& headers) {
  long status = 0;
  std::string body;
  bool too_large = false;
  http::HttpStatus got = client.get(
      url, headers,
      [&](const http::ResponseHead& head) {
        status = head.status;
        // Returning false declines the body, which is wanted only for a success other than 204.
        // The status is stored first because it is read after the request.
        if (status < 200 || status > 299 || status == 204) return false;
        const std::string* length = head.header("Content-Length");
        // A missing or unreadable length counts as 0 and passes here; the count in the next
        // callback still enforces the limit.
        too_large = length && http::parse_content_length(*length).value_or(0) > kMaxManifestBytes;
        return !too_large;
      },
      [&](std::string_view piece) {
        // body never grows past the limit, so the subtraction cannot wrap. With room for 10 more
        // bytes, a piece of 10 is appended and one of 11 stops the transfer.
        too_large = piece.size() > kMaxManifestBytes - body.size();
        if (!too_large) body.append(piece);
        return !too_large;
      });
  if (!got) {
    if (got.failure().kind == http::HttpError::Kind::kSend) {
      Answer none(Answer::kNoResponse, got.error());
      none.cause = got.failure().cause;
      none.proxy = got.failure().proxy;
      return none;
    }
    return Err(got.error());
  }
  if (too_large) return Err(manifest_too_large_text(url));
  if (status == 204) return Answer(Answer::kNoUpdate);
  if (status < 200 || status > 299) {
    Answer not_ok(Answer::kNotOk);
    not_ok.status = status;
    return not_ok;
  }
  auto json = parse_json_text(body);
  if (!json) return Err("error decoding response body for url (" + url + "): " + json.error());
  auto manifest = parse_manifest(*json);
  if (!manifest) return Answer(Answer::kBadManifest, manifest.error());
  Answer found(Answer::kManifest);
  found.json = std::move(*json);
  found.parsed = std::move(*manifest);
  return found;
}

}  // namespace

std::string_view bundle_type_name(BundleType type) {
  switch (type) {
    case BundleType::kNsis:
      return "nsis";
    case BundleType::kMsi:
      return "msi";
    case BundleType::kDeb:
      return "deb";
    case BundleType::kRpm:
      return "rpm";
    case BundleType::kAppImage:
      return "appimage";
    case BundleType::kUnknown:
      break;
  }
  return "unknown";
}

BundleType bundle_type_of(std::string_view name) {
  // kUnknown is left out because it is the fallback. A new kind needs an entry here as well as in
  // bundle_type_name, or its name would not be recognised.
  for (BundleType type : {BundleType::kNsis, BundleType::kMsi, BundleType::kDeb, BundleType::kRpm,
                          BundleType::kAppImage}) {
    if (bundle_type_name(type) == name) return type;
  }
  return BundleType::kUnknown;
}

ProgramPlatform program_platform() {
  // The package each system's build ships as, by the update service's names.
  const std::string_view os = os_name();
  return {std::string(os), os == "windows" ? BundleType::kNsis : BundleType::kDeb};
}

std::string percent_encode_version(std::string_view version) {
  std::string out;
  for (char ch : version) {
    // Without the cast, a signed char of 0x80 or above would be negative and print as more than
    // two digits. The buffer holds the percent sign, two digits and the terminator; "0.1.6+b1"
    // becomes "0.1.6%2Bb1".
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x1F || c == 0x7F || c == '+' || c >= 0x80) {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string substitute_placeholders(std::string endpoint, std::string_view current_version,
                                    std::string_view target, std::string_view arch,
                                    BundleType bundle) {
  const std::string version = percent_encode_version(current_version);
  const std::string_view bundle_name = bundle_type_name(bundle);
  replace_all(endpoint, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(endpoint, "%7B%7Btarget%7D%7D", target);
  replace_all(endpoint, "%7B%7Barch%7D%7D", arch);
  replace_all(endpoint, "%7B%7Bbundle_type%7D%7D", bundle_name);
  replace_all(endpoint, "{{current_version}}", version);
  replace_all(endpoint, "{{target}}", target);
  replace_all(endpoint, "{{arch}}", arch);
  replace_all(endpoint, "{{bundle_type}}", bundle_name);
  return endpoint;
}

std::vector<std::string> platform_keys(const std::optional<std::string>& target,
                                       const ProgramPlatform& platform) {
  if (target) return {*target};
  // For "linux" and kDeb this gives "linux-x86_64-deb" and then "linux-x86_64", the more specific
  // key first.
  const std::string base = platform.os + "-" + std::string(kArch);
  if (platform.bundle == BundleType::kUnknown) return {base};
  return {base + "-" + std::string(bundle_type_name(platform.bundle)), base};
}

bool is_offered(const Version& current, const Version& offered, bool allow_downgrades) {
  const int order = compare_versions(offered, current);
  // Equal versions are never offered. With 0.1.6 running, 0.1.5 gives a negative order and passes
  // only when downgrades are allowed.
  return allow_downgrades ? order != 0 : order > 0;
}

Result<std::optional<Update>> check_for_update(const UpdateSettings& settings,
                                               const CheckOptions& options) {
  if (settings.endpoints.empty()) return Err("Updater does not have any endpoints set.");
  TRY_ASSIGN(const Version current, parse_version(build::kVersion));
  const std::string current_text = current.to_string();
  // The placeholder falls back to the bare system name, such as "linux", whereas platform_keys
  // builds keys that include the architecture.
  const std::string target = options.target.value_or(options.platform.os);

  http::HeaderList headers = options.headers;
  if (!http::has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");

  std::optional<std::string> remembered;
  std::optional<Answer> found;
  for (const std::string& endpoint : settings.endpoints) {
    const std::string text =
        substitute_placeholders(endpoint, current_text, target, kArch, options.platform.bundle);
    TRY_ASSIGN(const std::string url, normalize_url(text));
    TRY_ASSIGN(const http::HttpClient client,
               http::HttpClient::create(
                   http::HttpClientOptions{options.timeout_ms, options.proxy, options.ca_file,
                                           settings.dangerous_insecure_transport_protocol}));
    TRY_ASSIGN(Answer answer, ask(url, client, headers));
    // This must run before the switch, which moves answer.error away. A 204 and a valid manifest
    // are not failures.
    if (options.failures != nullptr && answer.kind != Answer::kNoUpdate &&
        answer.kind != Answer::kManifest) {
      EndpointFailure failure{url, answer.status, std::nullopt, answer.kind == Answer::kBadManifest,
                              answer.error};
      if (answer.kind == Answer::kNoResponse) {
        failure.cause = answer.cause;
        failure.proxy = answer.proxy;
      }
      options.failures->push_back(std::move(failure));
    }
    switch (answer.kind) {
      case Answer::kNoUpdate:
        return std::optional<Update>();
      case Answer::kNoResponse:
      case Answer::kBadManifest:
        // The latest such error wins; a bad status leaves the earlier one in place.
        remembered = std::move(answer.error);
        continue;
      case Answer::kNotOk:
        continue;
      case Answer::kManifest:
        found = std::move(answer);
        break;
    }
    break;
  }
  if (!found) {
    return Err(remembered.value_or("Could not fetch a valid release JSON from the remote"));
  }

  const Manifest& manifest = found->parsed;
  // Tested before the platform is chosen, so a manifest without an entry for this platform is no
  // error when its release is not offered.
  if (!is_offered(current, manifest.version, settings.allow_downgrades)) {
    return std::optional<Update>();
  }
  TRY_ASSIGN(PlatformEntry entry,
             choose_platform(manifest, platform_keys(options.target, options.platform),
                             options.target.has_value()));

  Update update;
  update.current_version = current_text;
  update.version = manifest.version.to_string();
  if (manifest.pub_date) update.date = format_rfc3339(*manifest.pub_date);
  update.body = manifest.notes;
  update.raw_json = std::move(found->json);
  update.download_url = std::move(entry.url);
  update.signature = std::move(entry.signature);
  // The caller's own headers, without the Accept default added for the check.
  update.headers = options.headers;
  update.proxy = options.proxy;
  update.ca_file = options.ca_file;
  update.settings = settings;
  return std::optional<Update>(std::move(update));
}

nlohmann::ordered_json handle_json(const Update& update, std::uint64_t rid) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["rid"] = rid;
  out["currentVersion"] = update.current_version;
  out["version"] = update.version;
  // An absent date or body becomes an explicit null, so the page finds all six keys.
  out["date"] = update.date ? nlohmann::ordered_json(*update.date) : nlohmann::ordered_json();
  out["body"] = update.body ? nlohmann::ordered_json(*update.body) : nlohmann::ordered_json();
  out["rawJson"] = update.raw_json;
  return out;
}

}  // namespace keyloom::updater
