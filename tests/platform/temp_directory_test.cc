#include "platform/files/temp_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_system.h"

namespace keyloom {
namespace {

using test_support::get_env;
using test_support::set_env;
using test_support::unset_env;

#ifdef _WIN32
// The installer waits in this folder: a TMP or TEMP that names nothing, or a
// drive's root, must neither fail the update nor put it where any local user
// can write; the profile's own folder serves then.
TEST(TempDirectory, IsWhatTmpNamesElseTheProfilesOwn) {
  test_support::TempDir dir;
  const std::filesystem::path own =
      std::filesystem::path(test_support::get_env("LOCALAPPDATA").value_or("")) / "Temp";
  struct Case {
    std::string tmp;
    std::filesystem::path expected;
  } cases[] = {
      {test_support::path_utf8(dir.path()), dir.path()},
      {test_support::path_utf8(dir.path() / "missing"), own},
      {"C:\\", own},
      {"\\tmp", own},
      {"", own},
  };
  for (const Case& c : cases) {
    test_support::ScopedEnv env;
    env.set("TMP", c.tmp).set("TEMP", c.tmp).set("USERPROFILE", c.tmp);
    std::filesystem::path got = temp_directory();
    // GetTempPathW ends its answer with a separator.
    while (got.native().size() > 3 && got.native().back() == L'\\')
      got = std::filesystem::path(got.native().substr(0, got.native().size() - 1));
    EXPECT_EQ(got, c.expected) << "TMP=" << c.tmp;
  }
}
#else
// The installer is written where TMPDIR says; a TMPDIR that names nothing
// must not make the update fail.
TEST(TempDirectory, IsWhatTmpdirNamesElseTmp) {
  const std::optional<std::string> saved = get_env("TMPDIR");
  test_support::TempDir dir;
  struct Case {
    std::string tmpdir;
    std::filesystem::path expected;
  } cases[] = {
      {dir.path().string(), dir.path()},
      {(dir.path() / "missing").string(), "/tmp"},
  };
  for (const Case& c : cases) {
    set_env("TMPDIR", c.tmpdir);
    EXPECT_EQ(temp_directory(), c.expected) << "TMPDIR=" << c.tmpdir;
  }
  if (saved) {
    set_env("TMPDIR", *saved);
  } else {
    unset_env("TMPDIR");
  }
}
#endif

}  // namespace
}  // namespace keyloom
