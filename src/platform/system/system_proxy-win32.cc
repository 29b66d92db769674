/*
 * Finds the proxy that the current user's Windows settings give for a URL and returns it as a
 * proxy URL. The address is split into scheme and host, then the settings are read. Where they ask
 * for detection or name a PAC script, that is tried first, and its answer is final even when it
 * says to connect directly. Without an answer, the fixed proxy list applies, unless the bypass
 * list covers the host. Both routes choose their entry through the same list parser.
 */
#include <windows.h>
#include <winhttp.h>

#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/system/system_proxy.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

// Frees what WinHTTP allocated for a string it returned.
struct GlobalText {
  // Owns the pointer, so each WinHTTP string goes into exactly one of these and is freed on every
  // return path.
  wchar_t* text = nullptr;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
  std::string utf8() const { return text ? win32::to_utf8(text) : std::string(); }
};

struct Session {
  HINTERNET handle = nullptr;
  ~Session() {
    if (handle) WinHttpCloseHandle(handle);
  }
};

// The list's entries, split at ';' and blanks, none empty.
std::vector<std::string> entries(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find_first_of("; \t\r\n", start);
    if (end == std::string_view::npos) end = list.size();
    // Neighbouring separators give an empty range, which is skipped: "a; b" yields "a" and "b",
    // with nothing for the gap between ';' and the blank.
    if (end > start) out.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "*" matches any run of characters; letter case is not compared.
bool glob_matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Lets the star take zero characters, then one more each time, until the rest of the pattern
    // fits: "*.lan" matches "pc.lan" at skip 2.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && ascii_lower(pattern.front()) == ascii_lower(text.front()) &&
         glob_matches(pattern.substr(1), text.substr(1));
}

// The Internet settings' bypass list: "<local>" for names without a dot,
// else host patterns with "*", an optional scheme before them.
bool bypassed(std::string_view bypass, const std::string& host) {
  for (std::string entry : entries(bypass)) {
    if (entry == "<local>") {
      if (host.find('.') == std::string::npos) return true;
      continue;
    }
    // Only the host is compared, so an entry written for one scheme bypasses the proxy for the
    // others too.
    if (std::size_t scheme = entry.find("://"); scheme != std::string::npos)
      entry.erase(0, scheme + 3);
    if (glob_matches(entry, host)) return true;
  }
  return false;
}

// A WinHTTP proxy list for an address of `scheme`: "host:port" entries for
// every scheme, or "scheme=host:port" ones; the first that applies.
std::optional<std::string> pick(std::string_view list, const std::string& scheme) {
  std::optional<std::string> any, socks;
  for (const std::string& entry : entries(list)) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      if (!any) any = entry;
      continue;
    }
    const std::string kind = ascii_lower(entry.substr(0, eq));
    const std::string where = entry.substr(eq + 1);
    if (where.empty()) continue;
    if (kind == scheme) return where.find("://") == std::string::npos ? "http://" + where : where;
    if (kind == "socks" && !socks) socks = "socks4://" + where;
  }
  if (any) return any->find("://") == std::string::npos ? "http://" + *any : *any;
  return socks;
}

// What a PAC file or automatic detection says for `url`; nothing when
// neither gives an answer.
std::optional<std::optional<std::string>> automatic(const std::wstring& url, bool detect,
                                                    const std::wstring& pac_url,
                                                    const std::string& scheme) {
  Session session;
  session.handle = WinHttpOpen(L"keyloom", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session.handle) return std::nullopt;
  const int limit_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kSystemProxyLookupLimit).count());
  // Resolving, connecting, sending and receiving each get the whole limit; it does not bound their
  // sum.
  WinHttpSetTimeouts(session.handle, limit_ms, limit_ms, limit_ms, limit_ms);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!pac_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = pac_url.c_str();
  }
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.handle, url.c_str(), &options, &info)) return std::nullopt;
  GlobalText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
  // A direct connection is an answer: the outer optional is set and the inner one empty, which
  // keeps the caller from going on to the fixed list as it would after nullopt.
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy.text)
    return std::optional<std::string>();
  return pick(proxy.utf8(), scheme);
}

}  // namespace

std::optional<std::string> look_up_system_proxy(const std::string& url) {
  const std::wstring wide_url = win32::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into wide_url instead of a copy. The
  // parts are not null-terminated, so they are read by length, and wide_url must outlive them.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return std::nullopt;
  // Lower case is needed because the list parser lowers only its own side before comparing
  // schemes.
  const std::string scheme =
      ascii_lower(win32::to_utf8(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength)));
  const std::string host =
      win32::to_utf8(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength));

  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  GlobalText pac{config.lpszAutoConfigUrl}, proxy{config.lpszProxy}, bypass{config.lpszProxyBypass};
  if (config.fAutoDetect || pac.text) {
    const std::wstring pac_url = pac.text ? pac.text : L"";
    // The outer optional decides whether to stop here; the inner one, possibly empty, is what gets
    // returned.
    if (auto answer = automatic(wide_url, config.fAutoDetect, pac_url, scheme)) return *answer;
  }
  if (!proxy.text || bypassed(bypass.utf8(), host)) return std::nullopt;
  return pick(proxy.utf8(), scheme);
}

}  // namespace keyloom
