#include "opencode/location.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "base/path_text.h"

namespace keyloom::opencode {
namespace {

using testing::FakeEnvironment;

struct LocationCase {
  const char* xdg;  // nullptr: unset
  const char* file;
  const char* display;
};

TEST(Location, FromHomeAndXdgConfigHome) {
  const LocationCase cases[] = {
      {nullptr, "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
      {"/srv/cfg", "/srv/cfg/opencode/opencode.json", "/srv/cfg/opencode/opencode.json"},
      {"/srv/cfg/", "/srv/cfg/opencode/opencode.json", "/srv/cfg/opencode/opencode.json"},
      {"/home/ann/cfg", "/home/ann/cfg/opencode/opencode.json", "~/cfg/opencode/opencode.json"},
      {"/home/ann2/cfg", "/home/ann2/cfg/opencode/opencode.json", "/home/ann2/cfg/opencode/opencode.json"},
      {"", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
      {"cfg", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
      {"./cfg", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
  };
  for (const LocationCase& c : cases) {
    FakeEnvironment env;
    if (c.xdg) env.variables["XDG_CONFIG_HOME"] = c.xdg;
    Result<ConfigLocation> loc = resolve_config_dir(env);
    ASSERT_TRUE(loc) << c.file;
    const auto file = config_file_path(loc->dir);
    EXPECT_EQ(file.native(), c.file) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(display_path(loc->home, file), c.display) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(loc->home, "/home/ann");
  }
}

TEST(Location, NoHomeFailsEvenWithAbsoluteXdgConfigHome) {
  FakeEnvironment env;
  env.home.reset();
  env.home_reason = "没有 HOME";
  env.variables["XDG_CONFIG_HOME"] = "/srv/cfg";
  Result<ConfigLocation> loc = resolve_config_dir(env);
  ASSERT_FALSE(loc);
  EXPECT_EQ(loc.error(), "找不到用户目录：没有 HOME");
}

TEST(Location, InvalidTextInXdgConfigHomeIsStillUsed) {
  FakeEnvironment env;
  env.variables["XDG_CONFIG_HOME"] = "/srv/c\xFF" "g";
  Result<ConfigLocation> loc = resolve_config_dir(env);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->dir.native(), "/srv/c\xFF" "g/opencode");
  EXPECT_EQ(path_text(loc->dir), "/srv/c\uFFFDg/opencode");
}

TEST(DisplayPath, ComparesComponentByComponent) {
  struct Case {
    const char* home;
    const char* path;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/ann", "/home/ann/x/y.json", "~/x/y.json"},
      {"/home/ann/", "/home/ann/x/y.json", "~/x/y.json"},
      {"/home/ann//", "/home/ann/x", "~/x"},
      {"/home//ann", "/home/ann/x", "~/x"},
      {"/home/ann", "/home/ann//x//y", "~/x//y"},
      {"/home/ann", "/home/ann2/x", "/home/ann2/x"},
      {"/home/ann", "/home/an", "/home/an"},
      {"/home/ann", "/srv/home/ann/x", "/srv/home/ann/x"},
      {"/home/ann", "home/ann/x", "home/ann/x"},
      {"/", "/etc/x", "~/etc/x"},
      {"/home/\xE4nn", "/home/\xE4nn/x", "~/x"},
      {"/home/ann", "/srv/\xE4/x", "/srv/\uFFFD/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_path(c.home, c.path), c.shown) << c.path;
}

TEST(PathText, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"/plain/é/路径", "/plain/é/路径"},
      {"a\xFF" "b", "a\uFFFDb"},
      {"a\xC3", "a\uFFFD"},
      {"\xE6\x97" "x", "\uFFFDx"},        // truncated three-byte sequence: one replacement
      {"\xC0\xAF", "\uFFFD\uFFFD"},       // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_text(c.bytes), c.text) << c.text;
  EXPECT_EQ(file_name_or_default("/d/opencode.json"), "opencode.json");
  EXPECT_EQ(file_name_or_default("/d/bad\xFF"), "file");
  EXPECT_EQ(file_name_or_default("/d/"), "file");
}

}  // namespace
}  // namespace keyloom::opencode
