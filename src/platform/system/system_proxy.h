// The proxy the system's own settings name for one address, for requests
// whose user named none: on Linux the desktop's settings through libproxy
// (GNOME's, KDE's, a PAC file, automatic detection, as the desktop is set
// up), on Windows the user's Internet settings with automatic detection and
// PAC through WinHTTP. Read anew at every call: a proxy switched off in the
// settings is not used for the next request.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace keyloom {

// Automatic detection and PAC files are fetched from the network: past this
// the lookup is given up and the request goes without a proxy.
inline constexpr std::chrono::seconds kSystemProxyLookupLimit{10};

// The proxy for `url` as a libcurl proxy URL ("http://host:port",
// "socks5://host:port"), or nothing for a direct connection. Settings that
// cannot be read, or a lookup past kSystemProxyLookupLimit, count as
// direct: the request goes as it would without the system's setting.
std::optional<std::string> system_proxy_for(const std::string& url);

// The platform's own lookup, unbounded (system_proxy-linux.cc,
// system_proxy-win32.cc); system_proxy_for bounds it.
std::optional<std::string> look_up_system_proxy(const std::string& url);

}  // namespace keyloom
