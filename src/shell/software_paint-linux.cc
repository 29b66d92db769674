#include "shell/software_paint-linux.h"

#include <glib.h>

namespace keyloom::shell {
namespace {

struct Switch {
  const char* name;
  const char* value;
};

// GDK reads GDK_GL when it opens the display; WebKit chooses its renderer
// when the first web context starts.
constexpr Switch kSwitches[] = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
};

}  // namespace

std::vector<std::string> choose_software_painting() {
  std::vector<std::string> set;
  for (const Switch& s : kSwitches) {
    if (g_getenv(s.name) != nullptr) continue;  // the user's own choice stands
    if (g_setenv(s.name, s.value, FALSE)) set.emplace_back(s.name);
  }
  return set;
}

void forget_software_painting(const std::vector<std::string>& names) {
  for (const std::string& name : names) g_unsetenv(name.c_str());
}

}  // namespace keyloom::shell
