/*
 * Runs a table of starting environments through choose_software_painting and
 * forget_software_painting. Each row sets or clears two variables, checks the names returned and
 * the values in force, then hands the same names back and expects the starting values again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/software_paint-linux.h"
#include "test_system.h"

namespace keyloom::shell {
namespace {

using test_support::get_env;
using Value = std::optional<std::string>;

// The switches are set only where the user has not chosen, and taking them
// back leaves the user's own values in place.
TEST(SoftwarePaint, SetsOnlyWhatTheUserLeftOpenAndTakesOnlyThatBack) {
  const struct {
    const char* name;
    // An empty optional means the variable is not set, which differs from a variable set to an
    // empty string: the last row depends on that difference.
    Value gdk_gl, dmabuf;                // before
    Value gdk_gl_during, dmabuf_during;  // while GTK and WebKit start
    std::vector<std::string> set;
  } cases[] = {
      {"nothing set", {}, {}, "disable", "1", {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER"}},
      {"the user wants GDK's GL", "always", {}, "always", "1", {"WEBKIT_DISABLE_DMABUF_RENDERER"}},
      {"the user chose WebKit's renderer", {}, "0", "disable", "0", {"GDK_GL"}},
      {"an empty value is a choice too", "", "", "", "", {}},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env;
    for (const auto& [name, value] :
         {std::pair{"GDK_GL", c.gdk_gl}, std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf}}) {
      if (value) {
        env.set(name, *value);
      } else {
        env.unset(name);
      }
    }
    const std::vector<std::string> set = choose_software_painting();
    EXPECT_EQ(set, c.set) << c.name;
    EXPECT_EQ(get_env("GDK_GL"), c.gdk_gl_during) << c.name;
    EXPECT_EQ(get_env("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf_during) << c.name;
    // The list says which variables to take back. In the second row it holds only
    // WEBKIT_DISABLE_DMABUF_RENDERER, so GDK_GL must still be "always" afterwards.
    forget_software_painting(set);
    EXPECT_EQ(get_env("GDK_GL"), c.gdk_gl) << c.name;
    EXPECT_EQ(get_env("WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf) << c.name;
  }
}

}  // namespace
}  // namespace keyloom::shell
