#include <filesystem>

#include "system_proxy_setting.h"

namespace keyloom::http::testing {

SystemProxySetting::SystemProxySetting() {
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"}) {
    env_.unset(name);
  }
  // libproxy reads GNOME's settings in a GNOME session; GSettings' keyfile
  // store keeps them in a file of this test's own.
  env_.set("DESKTOP_SESSION", "gnome")
      .set("GSETTINGS_BACKEND", "keyfile")
      .set("XDG_CONFIG_HOME", dir_.path().string());
  std::filesystem::create_directories(dir_.path() / "glib-2.0" / "settings");
}

SystemProxySetting::~SystemProxySetting() = default;

void SystemProxySetting::set(std::optional<int> port) {
  std::string keyfile = "[system/proxy]\nmode='none'\n";
  if (port) {
    keyfile =
        "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
        "[system/proxy/https]\nhost='127.0.0.1'\nport=" +
        std::to_string(*port) + "\n";
  }
  test_support::write_file(dir_.path() / "glib-2.0" / "settings" / "keyfile", keyfile);
}

}  // namespace keyloom::http::testing
