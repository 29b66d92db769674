#include "shell/engine_switches-linux.h"

#include <glib.h>

namespace keyloom::shell {
namespace {

struct Switch {
  const char* name;
  const char* value;
};

// GDK reads GDK_GL when it opens the display; WebKit chooses its renderer when
// the first web context starts; JavaScriptCore reads its options when a process
// first uses it.
constexpr Switch kSwitches[] = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"JSC_useJIT", "false"},
};

}  // namespace

std::vector<std::string> set_engine_switches() {
  std::vector<std::string> set;
  for (const Switch& s : kSwitches) {
    if (g_getenv(s.name) != nullptr) continue;  // the user's own choice stands
    if (g_setenv(s.name, s.value, FALSE)) set.emplace_back(s.name);
  }
  return set;
}

void clear_engine_switches(const std::vector<std::string>& names) {
  for (const std::string& name : names) g_unsetenv(name.c_str());
}

}  // namespace keyloom::shell
