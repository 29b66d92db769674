#include "cli/sibling_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8_path.h"

namespace keyloom::cli {
namespace {

TEST(SiblingPath, InstalledLibexecFirstThenOwnDirectory) {
  struct Case {
    const char* own_dir;
    const char* file;
    std::vector<std::string> candidates;
  };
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
    const auto found = sibling_candidates(path_from_utf8(c.own_dir), c.file);
    std::vector<std::string> got;
    for (const auto& p : found) {
      const std::u8string u = p.generic_u8string();
      got.emplace_back(u.begin(), u.end());
    }
    EXPECT_EQ(got, c.candidates) << c.own_dir;
  }
}

}  // namespace
}  // namespace keyloom::cli
