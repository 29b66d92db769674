/*
 * Checks that three environment variables get a default only where they are unset, and that the
 * cleanup takes away just those defaults. Each row prepares the environment, sets the switches,
 * compares, and passes the returned names to the clearing call, which is how that call knows what
 * to remove.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/engine_switches-linux.h"
#include "test_system.h"

namespace keyloom::shell {
namespace {

using test_support::get_env;
using Value = std::optional<std::string>;

// The values in each row are matched to these names by position.
constexpr const char* kNames[] = {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "JSC_useJIT"};

// The switches are set only where the user has not chosen, and clearing them
// leaves the user's own values in place.
TEST(EngineSwitches, SetsOnlyWhatTheUserLeftOpenAndClearsOnlyThat) {
  const struct {
    const char* name;
    // No value means the variable is unset, while "" means set but empty, which counts as chosen.
    std::vector<Value> before, during;  // in the order of kNames
    std::vector<std::string> set;
  } cases[] = {
      {"nothing set",
       {{}, {}, {}},
       {"disable", "1", "false"},
       {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "JSC_useJIT"}},
      {"the user wants GDK's GL",
       {"always", {}, {}},
       {"always", "1", "false"},
       {"WEBKIT_DISABLE_DMABUF_RENDERER", "JSC_useJIT"}},
      {"the user chose WebKit's renderer and the JIT",
       {{}, "0", "true"},
       {"disable", "0", "true"},
       {"GDK_GL"}},
      {"an empty value is a choice too", {"", "", ""}, {"", "", ""}, {}},
  };
  for (const auto& c : cases) {
    test_support::ScopedEnv env;
    // Every name is set or unset explicitly, so a row does not depend on the environment the tests
    // were started in.
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (c.before[i]) {
        env.set(kNames[i], *c.before[i]);
      } else {
        env.unset(kNames[i]);
      }
    }
    const std::vector<std::string> set = set_engine_switches();
    EXPECT_EQ(set, c.set) << c.name;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      EXPECT_EQ(get_env(kNames[i]), c.during[i]) << c.name << ": " << kNames[i];
    }
    clear_engine_switches(set);
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      EXPECT_EQ(get_env(kNames[i]), c.before[i]) << c.name << ": " << kNames[i] << " afterwards";
    }
  }
}

}  // namespace
}  // namespace keyloom::shell
