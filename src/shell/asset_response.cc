/*
 * Turns an app address into a finished response: the address is cut to a path, the path is looked
 * up in the asset table, and the entry found is decompressed. The response starts as a 404, so
 * each early return before decompression leaves that answer standing.
 */
#include "shell/asset_response.h"

#include "shell/assets.h"
#include "shell/content_policy.h"
#include "shell/url_match.h"

namespace keyloom::shell {

std::optional<std::string> app_request_path(std::string_view uri) {
  if (!is_app_uri(uri, kAppScheme, kAppHost)) return std::nullopt;
  // The check above leaves "scheme://host" followed by the path, if any.
  const std::size_t prefix =
      std::string_view(kAppScheme).size() + 3 + std::string_view(kAppHost).size();
  std::string_view rest = uri.substr(prefix);
  // With no `?` or `#` the search gives npos and substr keeps everything. "/index.html?x#y"
  // becomes "/index.html"; "?x" alone becomes empty and is answered as "/".
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

AssetResponse respond_to_app_request(const ShellSettings& settings, std::string_view uri) {
  AssetResponse response;
  const std::optional<std::string> path = app_request_path(uri);
  if (!path || settings.assets == nullptr) return response;
  const EmbeddedAsset* asset = find_asset(*settings.assets, *path);
  if (asset == nullptr) return response;
  Result<std::string> bytes = decompress(*asset);
  if (!bytes) {
    response.status = 500;
    response.reason = "Internal Server Error";
    return response;
  }
  response.status = 200;
  response.reason = "OK";
  const std::string type(asset->content_type);
  response.headers.emplace_back("Content-Type",
                                type.starts_with("text/") ? type + "; charset=utf-8" : type);
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (is_html(*asset)) {
    // Uses the same path as the lookup, since inline hashes are stored per page.
    response.headers.emplace_back(
        "Content-Security-Policy",
        policy_text(settings.policy, page_script_hashes(*settings.assets, *path)));
  }
  response.body = std::move(*bytes);
  return response;
}

}  // namespace keyloom::shell
