#include "shell/url_match.h"

#include <curl/curl.h>

#include <charconv>
#include <string>

#include "base/text.h"

namespace keyloom::shell {
namespace {

struct Parsed {
  std::string scheme;
  std::string host;
  std::string path;  // percent-decoded, dot segments removed
  bool has_query = false;
  bool has_userinfo = false;
  int port = -1;
};

// Any scheme (the app's own too); spaces and other bytes outside the URL
// grammar are percent-encoded rather than refused, as a browser would.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;

struct UrlHandle {
  CURLU* url = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  ~UrlHandle() { curl_url_cleanup(url); }
};

// One part of a parsed URL; nothing when the URL has no such part.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out = text;
  curl_free(text);
  return out;
}

// libcurl reads C strings: text after a NUL would go unseen, so such text is no URL.
bool parse_into(CURLU* url, std::string_view text) {
  if (url == nullptr || text.find('\0') != std::string_view::npos) return false;
  const std::string copy(text);
  return curl_url_set(url, CURLUPART_URL, copy.c_str(), kParseFlags) == CURLUE_OK;
}

std::optional<Parsed> parse(std::string_view text) {
  UrlHandle handle;
  if (!parse_into(handle.url, text)) return std::nullopt;
  Parsed p;
  p.scheme = ascii_lower(url_part(handle.url, CURLUPART_SCHEME).value_or(""));
  // libcurl decodes percent-encoded host letters itself.
  p.host = ascii_lower(url_part(handle.url, CURLUPART_HOST).value_or(""));
  p.path = url_part(handle.url, CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  // An empty query ("page?") is a query all the same.
  p.has_query = url_part(handle.url, CURLUPART_QUERY).has_value();
  p.has_userinfo = url_part(handle.url, CURLUPART_USER).has_value() ||
                   url_part(handle.url, CURLUPART_PASSWORD).has_value();
  if (std::optional<std::string> port = url_part(handle.url, CURLUPART_PORT)) {
    std::from_chars(port->data(), port->data() + port->size(), p.port);
  }
  return p;
}

int default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

bool matches(const Parsed& p, std::string_view scheme, std::string_view host) {
  if (p.has_userinfo || p.host.empty()) return false;
  if (p.port != -1 && p.port != default_port(p.scheme)) return false;
  return ascii_iequals(p.scheme, scheme) && ascii_iequals(p.host, host);
}

}  // namespace

std::optional<UrlPattern> pattern_from_origin(std::string_view origin) {
  if (origin.ends_with("/*")) origin.remove_suffix(2);
  auto p = parse(origin);
  if (!p || p->host.empty() || p->has_userinfo || p->port != -1) return std::nullopt;
  return UrlPattern{p->scheme, p->host};
}

bool url_matches(const UrlPattern& pattern, std::string_view url) {
  auto p = parse(url);
  return p && matches(*p, pattern.scheme, pattern.host);
}

bool url_matches_any(const std::vector<UrlPattern>& patterns, std::string_view url) {
  for (const UrlPattern& pattern : patterns) {
    if (url_matches(pattern, url)) return true;
  }
  return false;
}

std::optional<std::string> normalized_url(std::string_view url) {
  UrlHandle handle;
  if (!parse_into(handle.url, url)) return std::nullopt;
  return url_part(handle.url, CURLUPART_URL);
}

bool is_app_uri(std::string_view uri, std::string_view scheme, std::string_view host) {
  auto p = parse(uri);
  return p && !p->has_userinfo && p->port == -1 && matches(*p, scheme, host);
}

bool is_start_page_uri(std::string_view uri, std::string_view scheme, std::string_view host,
                       std::string_view path) {
  auto p = parse(uri);
  return p && p->port == -1 && matches(*p, scheme, host) && p->path == path && !p->has_query;
}

}  // namespace keyloom::shell
