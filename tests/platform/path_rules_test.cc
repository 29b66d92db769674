/*
 * Checks the path rules at two levels. is_absolute_path and same_name are run over tables of
 * spellings that need not exist on disk, while same_location is given real folders in a temporary
 * directory. The tables hold UTF-8 text that utf8_path turns into paths, and each has one set of
 * cases for Windows and another for other systems, since the rules differ.
 */
#include "platform/files/path_rules.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

#include "platform/files/file_system.h"
#include "test_system.h"

namespace keyloom {
namespace {

using test_support::utf8_path;

TEST(PathRules, WhatCountsAsAbsolute) {
  struct Case {
    const char* path;
    bool absolute;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"C:\\x", true},
      {"c:/x", true},
      {"C:\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\cfg", true},
      {"//server/share/cfg", true},
      {"\\\\?\\C:\\x", true},
      {"\\\\?\\UNC\\server\\share", true},
      {"\\\\.\\C:\\x", true},
      {"\\\\\u670d\u52a1\u5668\\\u5171\u4eab\\x", true},
      // Each of these depends on the current drive or folder.
      {"C:x", false},
      {"C:", false},
      {"\\x", false},
      {"/x", false},
      {"x\\y", false},
      {"", false},
      // Not a share: no share name.
      {"\\\\server", false},
      {"\\\\server\\", false},
      {"\\\\\\x", false},
      {"\\\\?", false},
  };
#else
  // Only a leading slash counts here. "C:\\x" is an ordinary relative name that holds a backslash,
  // and "~" has a meaning to shells, not to the system.
  const Case cases[] = {
      {"/", true},      {"/srv/cfg", true}, {"//srv", true},  {"srv/cfg", false},
      {"./cfg", false}, {"", false},        {"C:\\x", false}, {"~/cfg", false},
  };
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(is_absolute_path(utf8_path(c.path)), c.absolute) << c.path;
  }
}

TEST(PathRules, SameNameIsTheFileSystemsComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
#ifdef _WIN32
  // Case is ignored beyond ASCII too, as the Ä and ä pair shows, and the two separators are equal.
  // "ann" is tried against a longer and a shorter name, so a match of the common start is not
  // enough.
  const Case cases[] = {
      {"Users", "users", true},
      {"C:", "c:", true},
      {"\u00c4nn", "\u00e4NN", true},
      {"\\", "/", true},
      {"ann", "ann2", false},
      {"ann", "an", false},
      {"\u5f20\u4e09", "\u5f20\u4e09", true},
      {"\u5f20\u4e09", "\u5f20\u56db", false},
  };
#else
  const Case cases[] = {
      {"ann", "ann", true}, {"ann", "Ann", false}, {"ann", "ann2", false}, {"/", "/", true}};
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(same_name(utf8_path(c.a), utf8_path(c.b)), c.same) << c.a << " / " << c.b;
  }
}

// Two names of one folder on disk: another spelling, a link, ".." steps.
TEST(PathRules, SameLocationResolvesBothSides) {
  test_support::TempDir tmp;
  const std::filesystem::path dir = tmp.path() / "Config";
  // "sub" has to exist for the step into it and back by ".." to lead through a real folder.
  std::filesystem::create_directories(dir / "sub");
  FileSystem& fs = real_file_system();
  EXPECT_TRUE(same_location(fs, dir, dir / "sub" / ".."));
  EXPECT_TRUE(same_location(fs, dir, dir / "."));
  EXPECT_FALSE(same_location(fs, dir, dir / "sub"));
  // "Other" is never created: a side that is missing does not count as the same place.
  EXPECT_FALSE(same_location(fs, dir, tmp.path() / "Other"));
#ifdef _WIN32
  EXPECT_TRUE(same_location(fs, dir, tmp.path() / "CONFIG"));
  // The short (8.3) name, where the file system makes one.
  const std::filesystem::path long_dir = tmp.path() / "A long folder name";
  std::filesystem::create_directories(long_dir);
  std::wstring shortened(1024, L'\0');
  // The result is the length without the closing null, 0 on failure, or the size needed when the
  // buffer is too small. Only a value from 1 to 1023 therefore means that the buffer holds a name.
  const DWORD n = ::GetShortPathNameW(long_dir.c_str(), shortened.data(), 1024);
  if (n > 0 && n < 1024) {
    // Without this cut the string would keep its padding of nulls, differ from the long name for
    // that reason alone and make a wrong path.
    shortened.resize(n);
    EXPECT_NE(shortened, long_dir.native());
    EXPECT_TRUE(same_location(fs, long_dir, std::filesystem::path(shortened)));
  }
#else
  EXPECT_FALSE(same_location(fs, dir, tmp.path() / "CONFIG"));
  std::filesystem::create_directory_symlink(dir, tmp.path() / "link");
  EXPECT_TRUE(same_location(fs, dir, tmp.path() / "link"));
#endif
}

}  // namespace
}  // namespace keyloom
