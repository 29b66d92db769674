#include <windows.h>

#include <cstdint>
#include <vector>

#include "system_proxy_setting.h"

namespace keyloom::http::testing {
namespace {

constexpr wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t kValue[] = L"DefaultConnectionSettings";

// The Internet settings' binary record: version, counter, flags (1 direct,
// 2 a named proxy), then the proxy, the bypass list and the PAC address, each
// a length and its ANSI bytes, then room for the detection state.
std::vector<std::uint8_t> connection_settings(const std::string& proxy) {
  std::vector<std::uint8_t> out;
  const auto dword = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto text = [&](const std::string& t) {
    dword(static_cast<std::uint32_t>(t.size()));
    out.insert(out.end(), t.begin(), t.end());
  };
  dword(0x46);
  dword(1);
  dword(proxy.empty() ? 0x1 : 0x3);
  text(proxy);
  text("");
  text("");
  out.resize(out.size() + 32, 0);
  return out;
}

}  // namespace

SystemProxySetting::SystemProxySetting() {
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"}) {
    env_.unset(name);
  }
}

SystemProxySetting::~SystemProxySetting() {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kConnections, kValue);
}

void SystemProxySetting::set(std::optional<int> port) {
  const std::vector<std::uint8_t> record =
      connection_settings(port ? "127.0.0.1:" + std::to_string(*port) : std::string());
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, kValue, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
  RegCloseKey(key);
}

}  // namespace keyloom::http::testing
