/*
 * Turns the text of a release manifest into a checked Manifest and picks one download from it.
 * Text passes through parse_json_text, then parse_manifest, then choose_platform; each step
 * returns its failure as a Result, so a later step can rely on what the earlier one checked. A
 * parsed Manifest holds either the platforms list or the single entry, and choose_platform depends
 * on that. Download URLs go through normalize_url while parsing, so the entries carry libcurl's
 * form of them.
 */
#include "updater/manifest.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/json_depth.h"
#include "base/text.h"

namespace keyloom::updater {
namespace {

using Json = nlohmann::ordered_json;

// A member holding null looks the same as a missing one, so {"version": null, "name": "1.2.0"}
// falls back to the name. The pointer refers into object and is good only while that value lives
// unchanged.
const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// For a version of 5 this gives "invalid type: number, expected a string for `version`".
std::string wrong_type(const Json& value, const std::string& expected, const std::string& what) {
  return std::string("invalid type: ") + value.type_name() + ", expected " + expected + " for " +
         what;
}

// Absence is a success holding an empty optional; only a value of another type is an error.
// Callers that require the member test the inner optional themselves.
Result<std::optional<std::string>> optional_string(const Json& object, const char* name,
                                                   const std::string& what) {
  const Json* value = member(object, name);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return Err(wrong_type(*value, "a string", what));
  return std::optional<std::string>(value->get<std::string>());
}

Result<PlatformEntry> platform_entry(const Json& value, const std::string& key) {
  const std::string where = "platform `" + key + "`";
  if (!value.is_object()) return Err(wrong_type(value, "an object", where));
  auto url = optional_string(value, "url", "`url` of " + where);
  TRY(url);
  if (!url->has_value()) return Err("missing field `url` for " + where);
  auto signature = optional_string(value, "signature", "`signature` of " + where);
  TRY(signature);
  if (!signature->has_value()) return Err("missing field `signature` for " + where);
  auto normalized = normalize_url(**url);
  if (!normalized) return Err("invalid value for `url` of " + where + ": " + normalized.error());
  return PlatformEntry{*normalized, **signature};
}

}  // namespace

// The limit is spelled out in the text, so it has to change together with kMaxManifestBytes.
std::string manifest_too_large_text(std::string_view url) {
  return "error decoding response body for url (" + std::string(url) +
         "): the response is larger than 1 MiB, more than any release manifest";
}

Result<nlohmann::ordered_json> parse_json_text(std::string_view text) {
  // The JSON reader would skip a byte order mark; strict JSON has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Err("syntax error at byte 1: a byte order mark before the JSON value");
  }
  // Depth is measured on the raw text, before the reader builds a tree from it.
  if (json_nests_deeper_than(text, static_cast<std::size_t>(kMaxJsonDepth))) {
    return Err("recursion limit exceeded: nesting deeper than " + std::to_string(kMaxJsonDepth) +
               " levels");
  }
  // The reader reports bad input by throwing; the exception ends here and becomes an ordinary
  // error.
  try {
    return Result<Json>(Json::parse(text.begin(), text.end()));
  } catch (const Json::exception& e) {
    return Err(e.what());
  }
}

Result<Manifest> parse_manifest(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return Err(wrong_type(json, "an object", "the release manifest"));
  Manifest manifest;

  const Json* version = member(json, "version");
  const char* version_name = "`version`";
  // The name is consulted only when the version is absent; a version of the wrong type is an
  // error. version_name follows the choice so that the message names the member that was read.
  if (version == nullptr) {
    version = member(json, "name");
    version_name = "`name`";
  }
  if (version == nullptr) return Err("missing field `version`");
  if (!version->is_string()) return Err(wrong_type(*version, "a string", version_name));
  auto parsed = parse_version(strip_leading_v(version->get_ref<const std::string&>()));
  TRY(parsed);
  manifest.version = std::move(*parsed);

  auto notes = optional_string(json, "notes", "`notes`");
  TRY(notes);
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(json, "pub_date", "`pub_date`");
  TRY(pub_date);
  if (pub_date->has_value()) {
    auto date = parse_rfc3339(**pub_date);
    if (!date) return Err("invalid value for `pub_date`: " + date.error());
    manifest.pub_date = *date;
  }

  if (const Json* platforms = member(json, "platforms")) {
    if (!platforms->is_object()) return Err(wrong_type(*platforms, "an object", "`platforms`"));
    // Engaged even for an empty object, which keeps such a manifest in the multi-platform form:
    // choose_platform then reports a missing key and does not reach for single.
    manifest.platforms.emplace();
    for (const auto& [key, value] : platforms->items()) {
      // Each entry is validated, including those for other platforms, so one malformed entry fails
      // the whole manifest.
      auto entry = platform_entry(value, key);
      TRY(entry);
      manifest.platforms->emplace_back(key, std::move(*entry));
    }
    // Top-level url and signature are not looked at in this form.
    return manifest;
  }

  auto url = optional_string(json, "url", "`url`");
  TRY(url);
  if (!url->has_value()) return Err("the `url` field was not set on the updater response");
  auto signature = optional_string(json, "signature", "`signature`");
  TRY(signature);
  if (!signature->has_value()) {
    return Err("the `signature` field was not set on the updater response");
  }
  auto normalized = normalize_url(**url);
  if (!normalized) return Err("invalid value for `url`: " + normalized.error());
  manifest.single = PlatformEntry{*normalized, **signature};
  return manifest;
}

Result<PlatformEntry> choose_platform(const Manifest& manifest,
                                      const std::vector<std::string>& keys, bool caller_target) {
  // parse_manifest sets single whenever it leaves platforms empty; a Manifest built by hand must
  // do the same.
  if (!manifest.platforms) return *manifest.single;
  // The order of keys decides, not the order of the manifest: with keys a, b and entries b, a the
  // result is a.
  for (const std::string& key : keys) {
    for (const auto& [name, entry] : *manifest.platforms) {
      if (name == key) return entry;
    }
  }
  if (caller_target) {
    return Err("the platform `" + (keys.empty() ? std::string() : keys.front()) +
               "` was not found in the response `platforms` object");
  }
  const std::string list =
      "[" + join(keys, ", ", [](const std::string& key) { return "\"" + key + "\""; }) + "]";
  return Err("None of the fallback platforms `" + list +
             "` were found in the response `platforms` object");
}

Result<std::string> normalize_url(const std::string& text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return Err("out of memory");
  // The flag lets schemes that libcurl cannot transfer parse too; which schemes are acceptable is
  // not decided here. No default scheme is given, so a text without one is an error.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return Err(std::string(curl_url_strerror(rc)) + ": " + text);
  char* out = nullptr;
  rc = curl_url_get(url.get(), CURLUPART_URL, &out, 0);
  if (rc != CURLUE_OK || out == nullptr) {
    curl_free(out);
    return Err(std::string(curl_url_strerror(rc)) + ": " + text);
  }
  // Copied first, because the buffer belongs to libcurl and is released on the next line.
  std::string normalized = out;
  curl_free(out);
  return normalized;
}

}  // namespace keyloom::updater
