/*
 * Checks where the configuration file is looked for and how paths are shown to the user.
 * resolve_config_dir takes the folder from XDG_CONFIG_HOME if that is an absolute path and from
 * the home directory otherwise; config_file_path adds the file name, and display_path shortens the
 * home directory to "~". path_text replaces invalid bytes, so its result is for reading and may
 * not open the file again. Tables that depend on path rules exist twice, for Windows and for the
 * other platforms, and a new rule may need a row in both.
 */
#include "opencode/location.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "fakes.h"
#include "opencode/messages.h"
#include "test_system.h"

namespace keyloom::opencode {
namespace {

using testing::FakeEnvironment;

// One setting of XDG_CONFIG_HOME with the full path it must lead to and the form shown to the
// user. The home directory is kHome in each row.
struct LocationCase {
  const char* xdg;  // nullptr: unset
  const char* file;
  const char* display;
};

// Absolute paths and separators are the platform's own: on Windows a path
// needs a drive or a UNC share to be absolute, and joins with a backslash.
#ifdef _WIN32
constexpr char kHome[] = "C:\\Users\\ann";
// A setting that is not absolute is ignored, just as if it were unset. Separators inside an
// accepted setting stay as written: "D:/cfg" keeps its slash and the added parts get backslashes,
// while a trailing backslash is not doubled. "ann2" begins like "ann" but is another folder, so
// its path is shown in full.
const LocationCase kLocationCases[] = {
    {nullptr, "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    {"D:\\cfg", "D:\\cfg\\opencode\\opencode.json", "D:\\cfg\\opencode\\opencode.json"},
    {"D:\\cfg\\", "D:\\cfg\\opencode\\opencode.json", "D:\\cfg\\opencode\\opencode.json"},
    {"D:/cfg", "D:/cfg\\opencode\\opencode.json", "D:/cfg\\opencode\\opencode.json"},
    {"C:\\Users\\ann\\cfg", "C:\\Users\\ann\\cfg\\opencode\\opencode.json",
     "~\\cfg\\opencode\\opencode.json"},
    {"C:\\Users\\ann2\\cfg", "C:\\Users\\ann2\\cfg\\opencode\\opencode.json",
     "C:\\Users\\ann2\\cfg\\opencode\\opencode.json"},
    {"", "C:\\Users\\ann\\.config\\opencode\\opencode.json", "~\\.config\\opencode\\opencode.json"},
    // Not absolute on Windows: relative, drive-relative and rooted without a drive.
    {"cfg", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    {"D:cfg", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    {"\\cfg", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    {"/srv/cfg", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    // A share and the device forms are absolute too.
    {"\\\\server\\share\\cfg", "\\\\server\\share\\cfg\\opencode\\opencode.json",
     "\\\\server\\share\\cfg\\opencode\\opencode.json"},
    {"\\\\server\\share", "\\\\server\\share\\opencode\\opencode.json",
     "\\\\server\\share\\opencode\\opencode.json"},
    {"//server/share/cfg", "//server/share/cfg\\opencode\\opencode.json",
     "//server/share/cfg\\opencode\\opencode.json"},
    {"\\\\?\\C:\\x", "\\\\?\\C:\\x\\opencode\\opencode.json",
     "\\\\?\\C:\\x\\opencode\\opencode.json"},
    {"\\\\.\\D:\\x", "\\\\.\\D:\\x\\opencode\\opencode.json",
     "\\\\.\\D:\\x\\opencode\\opencode.json"},
    // Under the profile in another letter case.
    {"c:\\users\\ANN\\cfg", "c:\\users\\ANN\\cfg\\opencode\\opencode.json",
     "~\\cfg\\opencode\\opencode.json"},
    // Only a server, or a server and an empty share: not a share path.
    {"\\\\server", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
    {"\\\\server\\", "C:\\Users\\ann\\.config\\opencode\\opencode.json",
     "~\\.config\\opencode\\opencode.json"},
};
#else
constexpr char kHome[] = "/home/ann";
// Empty and relative settings, "./cfg" included, fall back to the folder under the home directory.
// A trailing slash makes no difference to the result. "/home/ann2" shares its first letters with
// the home directory but does not lie in it, so no "~" appears.
const LocationCase kLocationCases[] = {
    {nullptr, "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
    {"/srv/cfg", "/srv/cfg/opencode/opencode.json", "/srv/cfg/opencode/opencode.json"},
    {"/srv/cfg/", "/srv/cfg/opencode/opencode.json", "/srv/cfg/opencode/opencode.json"},
    {"/home/ann/cfg", "/home/ann/cfg/opencode/opencode.json", "~/cfg/opencode/opencode.json"},
    {"/home/ann2/cfg", "/home/ann2/cfg/opencode/opencode.json",
     "/home/ann2/cfg/opencode/opencode.json"},
    {"", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
    {"cfg", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
    {"./cfg", "/home/ann/.config/opencode/opencode.json", "~/.config/opencode/opencode.json"},
};
#endif

TEST(Location, FromHomeAndXdgConfigHome) {
  for (const LocationCase& c : kLocationCases) {
    FakeEnvironment env;
    env.home = std::filesystem::path(kHome);
    // For nullptr the variable must be left out altogether. Set but empty is a row of its own.
    if (c.xdg) env.variables["XDG_CONFIG_HOME"] = c.xdg;
    Result<ConfigLocation> loc = resolve_config_dir(env);
    EXPECT_TRUE(loc) << c.file;
    // Moves on to the next row, where an ASSERT would end the test and hide the results of the
    // remaining ones.
    if (!loc) continue;
    const auto file = config_file_path(loc->dir);
    EXPECT_EQ(path_text(file), c.file) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(display_path(loc->home, file), c.display) << (c.xdg ? c.xdg : "(unset)");
    // The home directory is returned even if the variable chose the folder, because display_path
    // needs it to find out where "~" fits.
    EXPECT_EQ(loc->home, std::filesystem::path(kHome));
  }
}

TEST(Location, NoHomeFailsEvenWithAbsoluteXdgConfigHome) {
  FakeEnvironment env;
  env.home.reset();
  env.home_reason = "没有 HOME";
  // An absolute setting would be enough to name the folder, yet without a home directory the call
  // fails with the environment's reason.
  env.variables["XDG_CONFIG_HOME"] = "/srv/cfg";
  Result<ConfigLocation> loc = resolve_config_dir(env);
  ASSERT_FALSE(loc);
  EXPECT_EQ(loc.error(), no_home("没有 HOME"));
}

TEST(Location, InvalidTextInXdgConfigHomeIsStillUsed) {
#ifdef _WIN32
  GTEST_SKIP() << "native strings are UTF-16 on Windows: there are no invalid bytes to carry";
#else
  FakeEnvironment env;
  env.variables["XDG_CONFIG_HOME"] =
      "/srv/c\xFF"
      "g";
  Result<ConfigLocation> loc = resolve_config_dir(env);
  ASSERT_TRUE(loc);
  // The folder keeps the raw byte 0xFF, because a path with a replaced character would name a
  // different folder. The replacement character appears just in the text made from it.
  EXPECT_EQ(loc->dir.native(),
            "/srv/c\xFF"
            "g/opencode");
  EXPECT_EQ(path_text(loc->dir), "/srv/c\uFFFDg/opencode");
#endif
}

TEST(DisplayPath, ComparesComponentByComponent) {
  struct Case {
    const char* home;
    const char* path;
    const char* shown;
  };
#ifdef _WIN32
  // The root counts as well: the same folder names on D:, or without a drive, are not under a home
  // directory on C:. A home directory on a share works like one on a drive.
  const Case cases[] = {
      {"C:\\Users\\ann", "C:\\Users\\ann\\x\\y.json", "~\\x\\y.json"},
      {"C:\\Users\\ann\\", "C:\\Users\\ann\\x", "~\\x"},
      {"C:\\Users\\ann", "C:\\Users\\ann\\x//y", "~\\x//y"},
      {"C:\\Users\\ann", "C:\\Users\\ann2\\x", "C:\\Users\\ann2\\x"},
      {"C:\\Users\\ann", "D:\\Users\\ann\\x", "D:\\Users\\ann\\x"},
      {"C:\\Users\\ann", "Users\\ann\\x", "Users\\ann\\x"},
      {"\\\\srv\\home\\ann", "\\\\srv\\home\\ann\\x", "~\\x"},
      {"C:\\Users\\\u00e4nn", "C:\\Users\\\u00e4nn\\\u8def\\x", "~\\\u8def\\x"},
      // Windows compares names without letter case, non-ASCII letters too.
      {"C:\\Users\\root", "c:\\users\\root\\x", "~\\x"},
      {"C:\\Users\\ann", "C:\\USERS\\ANN\\x", "~\\x"},
      {"C:\\Users\\\u00e4nn", "C:\\Users\\\u00c4NN\\x", "~\\x"},
  };
#else
  // Extra separators in the home directory do not matter. Behind it, the first run of separators
  // becomes one and later ones stay, so "/home/ann//x//y" gives "~/x//y". With "/" as home,
  // "/etc/x" lies under it and becomes "~/etc/x". The invalid byte 0xE4 matches itself in the
  // comparison and is replaced where it would be shown.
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
#endif
  for (const Case& c : cases) {
    // The tables hold UTF-8. On Windows a path made directly from a char string would be read in
    // the system's narrow encoding and garble names such as "änn".
    EXPECT_EQ(display_path(test_support::utf8_path(c.home), test_support::utf8_path(c.path)),
              c.shown)
        << c.path;
  }
}

TEST(PathText, InvalidSequencesBecomeReplacementCharacters) {
#ifdef _WIN32
  GTEST_SKIP() << "native strings are UTF-16 on Windows: byte sequences do not reach path_text";
#else
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The number of replacement characters follows from how far a sequence is valid. E6 97 is a
  // correct start that breaks off, so it gives one; in ED A0 80 the second byte is already wrong,
  // so each of the three bytes gives its own. The "a\xFF" literal is split because the "b" after
  // it is a hexadecimal digit and would join the escape.
  const Case cases[] = {
      {"/plain/é/路径", "/plain/é/路径"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},
      {"a\xC3", "a\uFFFD"},
      {"\xE6\x97"
       "x",
       "\uFFFDx"},                             // truncated three-byte sequence: one replacement
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_text(c.bytes), c.text) << c.text;
  EXPECT_EQ(file_name_or_default("/d/opencode.json"), "opencode.json");
  // The default "file" stands in for a name with invalid bytes, and in the next line for a path
  // that ends in a separator and so has no name.
  EXPECT_EQ(file_name_or_default("/d/bad\xFF"), "file");
  EXPECT_EQ(file_name_or_default("/d/"), "file");
#endif
}

}  // namespace
}  // namespace keyloom::opencode
