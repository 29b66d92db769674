// Address checks the shell makes before it trusts or opens an address: the
// sender of a bridge message must be the app's own page, and an address the
// page asks to open must fall inside the granted scope. Addresses are parsed
// properly (userinfo, ports and look-alike hosts do not pass).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyloom::shell {

// "scheme://host/*": the scheme and host exactly, the scheme's default port,
// no userinfo, any path, query or fragment.
struct UrlPattern {
  std::string scheme;
  std::string host;
};

// Parses "https://host" or "https://host/*" into a pattern.
std::optional<UrlPattern> pattern_from_origin(std::string_view origin);

bool url_matches(const UrlPattern& pattern, std::string_view url);
bool url_matches_any(const std::vector<UrlPattern>& patterns, std::string_view url);

// The URL written again from its parsed parts, or nothing when it does not parse.
std::optional<std::string> normalized_url(std::string_view url);

// Whether `uri` is a page of the app: its scheme and host, no userinfo or port.
bool is_app_uri(std::string_view uri, std::string_view scheme, std::string_view host);

// Whether the window may navigate to `uri`: only the app's start page `path`
// (exactly that path, no query; a fragment stays within the page). Any other
// address of the app's own origin would leave a window without its form.
bool is_start_page_uri(std::string_view uri, std::string_view scheme, std::string_view host,
                       std::string_view path);

}  // namespace keyloom::shell
