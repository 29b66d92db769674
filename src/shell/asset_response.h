// What the app's own scheme answers for a request: the embedded file with
// its content type, `nosniff` and, for an HTML page, the content policy with
// the page's script hashes; "not found" for anything else. The same answer
// on every platform; each web view turns it into its own response.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell_settings.h"

namespace keyloom::shell {

struct AssetResponse {
  int status = 404;
  std::string reason = "Not Found";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// `uri` is the whole address asked for; only pages of the app's origin are
// served.
AssetResponse respond_to_app_request(const ShellSettings& settings, std::string_view uri);

// The request path of an app address ("/index.html" of
// "keyloom://app/index.html?x#y"), or nothing when it is no app address.
std::optional<std::string> app_request_path(std::string_view uri);

}  // namespace keyloom::shell
