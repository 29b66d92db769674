// The system's proxy setting of this test process, set as a user would:
// GNOME's settings (a keyfile store, read by libproxy's GNOME reader) on
// Linux, the user's Internet settings in the registry on Windows. The proxy
// variables are cleared meanwhile, so that only the setting names a proxy;
// everything is put back when it ends.
#pragma once

#include <optional>
#include <string>

#include "test_system.h"

namespace keyloom::http::testing {

class SystemProxySetting {
 public:
  SystemProxySetting();
  ~SystemProxySetting();
  SystemProxySetting(const SystemProxySetting&) = delete;
  SystemProxySetting& operator=(const SystemProxySetting&) = delete;

  // A manual HTTP proxy at 127.0.0.1:`port` for every address, none bypassed;
  // nothing: the setting switched off.
  void set(std::optional<int> port);

 private:
  test_support::TempDir dir_;
  test_support::ScopedEnv env_;
};

}  // namespace keyloom::http::testing
