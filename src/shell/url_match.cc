#include "shell/url_match.h"

#include <glib.h>

#include <string>

#include "base/text.h"

namespace keyloom::shell {
namespace {

struct Parsed {
  std::string scheme;
  std::string host;
  std::string path;
  bool has_query = false;
  bool has_userinfo = false;
  int port = -1;
};

std::optional<Parsed> parse(std::string_view url) {
  const std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  Parsed p;
  p.scheme = ascii_lower(g_uri_get_scheme(uri));
  if (const char* host = g_uri_get_host(uri)) {
    p.host = ascii_lower(host);
  }
  p.path = g_uri_get_path(uri);
  p.has_query = g_uri_get_query(uri) != nullptr;
  p.has_userinfo = g_uri_get_userinfo(uri) != nullptr;
  p.port = g_uri_get_port(uri);
  g_uri_unref(uri);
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
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  char* written = g_uri_to_string(uri);
  std::string out = written;
  g_free(written);
  g_uri_unref(uri);
  return out;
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
