#include "platform/temp_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_system.h"

namespace keyloom {
namespace {

using test_support::get_env;
using test_support::set_env;
using test_support::unset_env;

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

}  // namespace
}  // namespace keyloom
