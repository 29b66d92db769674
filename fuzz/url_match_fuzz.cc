// The URL scope check on any text: the first line is an origin for a
// pattern, the rest a URL to match and normalise. Never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keyloom::shell;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = text.find('\n');
  const std::string_view origin = text.substr(0, nl);
  const std::string_view url = nl == std::string_view::npos ? text : text.substr(nl + 1);
  std::vector<UrlPattern> patterns{UrlPattern{"https", "lumox.example"}};
  if (std::optional<UrlPattern> p = pattern_from_origin(origin)) patterns.push_back(*p);
  (void)url_matches_any(patterns, url);
  (void)normalized_url(url);
  (void)is_app_uri(url, "keyloom", "app");
  return 0;
}
