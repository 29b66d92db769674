#include <proxy.h>

#include <memory>
#include <string_view>

#include "platform/system/system_proxy.h"

namespace keyloom {
namespace {

// libproxy's answer in libcurl's words: "direct://" is none, and its
// generic "socks://" is SOCKS version 5, as the desktops mean it.
std::optional<std::string> curl_proxy(std::string_view answer) {
  if (answer.empty() || answer.substr(0, 9) == "direct://") return std::nullopt;
  if (answer.substr(0, 8) == "socks://") return "socks5://" + std::string(answer.substr(8));
  for (std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://"}) {
    if (answer.substr(0, scheme.size()) == scheme) return std::string(answer);
  }
  return std::nullopt;  // a kind libcurl does not speak (ftp://, pac+...)
}

}  // namespace

// The first proxy libproxy names that libcurl can use; a factory per lookup,
// so that the desktop's settings are read as they are now.
std::optional<std::string> look_up_system_proxy(const std::string& url) {
  std::unique_ptr<pxProxyFactory, decltype(&px_proxy_factory_free)> factory(px_proxy_factory_new(),
                                                                            &px_proxy_factory_free);
  if (!factory) return std::nullopt;
  char** proxies = px_proxy_factory_get_proxies(factory.get(), url.c_str());
  if (proxies == nullptr) return std::nullopt;
  std::optional<std::string> chosen;
  for (char** p = proxies; *p != nullptr; ++p) {
    if (std::string_view(*p).substr(0, 9) == "direct://") break;
    if ((chosen = curl_proxy(*p))) break;
  }
  px_proxy_factory_free_proxies(proxies);
  return chosen;
}

}  // namespace keyloom
