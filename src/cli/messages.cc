#include "cli/messages.h"

#include "cli/terminal_text.h"

namespace keyloom::cli {
namespace {

// The proxy as the user set it, and where.
std::string proxy_name(const http::ProxyUsed& proxy) {
  using Source = http::ProxyUsed::Source;
  switch (proxy.source) {
    case Source::kSystem:
      return "代理服务器 " + terminal_text(proxy.url) + "（系统的代理设置）";
    case Source::kGiven:
      return "代理服务器 " + terminal_text(proxy.url);
    case Source::kVariables:
      return "代理服务器（HTTPS_PROXY 等环境变量所设）";
    case Source::kNone:
      break;
  }
  return "代理服务器";
}

}  // namespace

std::string proxy_failed(const http::ProxyUsed& proxy) {
  return proxy_name(proxy) + "连不上或拒绝了连接：请检查代理设置";
}

std::string proxy_failed_for_relay(const http::ProxyUsed& proxy) {
  return proxy_name(proxy) + "连不上或拒绝了到中转站的连接：请检查代理设置";
}

}  // namespace keyloom::cli
