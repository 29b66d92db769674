/*
 * Checks the ordered list of paths at which a companion program is looked for, given the folder of
 * the running program. The results are compared as text and in order, so a missing candidate and a
 * swapped pair both fail. Each test passes the layout explicitly, so both layouts are exercised on
 * every platform; only the constant kSiblingLayout differs by platform.
 */
#include "cli/sibling_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/utf8_path.h"

namespace keyloom::cli {
namespace {

TEST(SiblingPath, InstalledLibexecFirstThenOwnDirectory) {
  struct Case {
    const char* own_dir;
    const char* file;
    std::vector<std::string> candidates;
  };
  // The libexec part hangs off the parent of own_dir: /usr/bin gives /usr/libexec/keyloom first,
  // then /usr/bin itself. The trailing slash in /usr/bin/ must not change that, although
  // parent_path() of such a path drops only the slash.
  const Case cases[] = {
      {"/usr/bin",
       "keyloom-cli-update",
       {"/usr/libexec/keyloom/keyloom-cli-update", "/usr/bin/keyloom-cli-update"}},
      {"/usr/bin/",
       "keyloom-cli-update",
       {"/usr/libexec/keyloom/keyloom-cli-update", "/usr/bin/keyloom-cli-update"}},
      {"/opt/keyloom/bin",
       "keyloom-cli-update",
       {"/opt/keyloom/libexec/keyloom/keyloom-cli-update", "/opt/keyloom/bin/keyloom-cli-update"}},
      // A build tree: only the second exists there.
      {"/src/keyloom/build/test/bin",
       "keyloom-cli-update",
       {"/src/keyloom/build/test/libexec/keyloom/keyloom-cli-update",
        "/src/keyloom/build/test/bin/keyloom-cli-update"}},
      // Windows keeps the programs in one folder; the file name has its extension.
      {"C:/Program Files/Keyloom",
       "keyloom-cli-update.exe",
       {"C:/Program Files/libexec/keyloom/keyloom-cli-update.exe",
        "C:/Program Files/Keyloom/keyloom-cli-update.exe"}},
      {"/home/李雷/工具/bin",
       "keyloom-cli-update",
       {"/home/李雷/工具/libexec/keyloom/keyloom-cli-update",
        "/home/李雷/工具/bin/keyloom-cli-update"}},
  };
  for (const Case& c : cases) {
    const auto found =
        sibling_candidates(path_from_utf8(c.own_dir), c.file, SiblingLayout::kLibexecThenBeside);
    std::vector<std::string> got;
    for (const auto& p : found) {
      // The generic form has forward slashes and UTF-8 on every platform, so one table serves all.
      // Its char8_t units are copied one by one because std::u8string does not convert to
      // std::string.
      const std::u8string u = p.generic_u8string();
      got.emplace_back(u.begin(), u.end());
    }
    EXPECT_EQ(got, c.candidates) << c.own_dir;
  }
}

// On Windows only the program's own folder: %LOCALAPPDATA%\Programs\libexec
// is anyone's to create, and a program planted there would run instead.
TEST(SiblingPath, WindowsLooksOnlyBesideTheProgram) {
#ifdef _WIN32
  EXPECT_EQ(kSiblingLayout, SiblingLayout::kBesideOnly);
#else
  EXPECT_EQ(kSiblingLayout, SiblingLayout::kLibexecThenBeside);
#endif
  const char* const dirs[] = {"C:/Users/ann/AppData/Local/Programs/Keyloom",
                              "C:/Users/ann/AppData/Local/Programs/Keyloom/"};
  for (const char* dir : dirs) {
    const auto found = sibling_candidates(path_from_utf8(dir), "keyloom-cli-update.exe",
                                          SiblingLayout::kBesideOnly);
    // Stops here on a wrong count, since found[0] below needs an element.
    ASSERT_EQ(found.size(), 1u) << dir;
    EXPECT_EQ(found[0].filename(), path_from_utf8("keyloom-cli-update.exe")) << dir;
    EXPECT_EQ(found[0].parent_path().filename(), path_from_utf8("Keyloom")) << dir;
  }
}

}  // namespace
}  // namespace keyloom::cli
