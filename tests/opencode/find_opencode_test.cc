/*
 * Checks that the search for the OpenCode program finds the file a terminal would run, and that
 * the text it prints as its version is read into a number and a line. A search case fills a fake
 * file system and environment from POSIX texts, calls `find_opencode` over both and compares path
 * texts; an empty optional means that nothing may be found. On Windows, further cases follow npm's
 * launcher script to the program behind it.
 */
#include "opencode/find_opencode.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "fakes.h"
#include "platform/processes/command_search.h"

namespace keyloom::opencode {
namespace {

using testing::FakeEnvironment;
using testing::FakeFileSystem;
using testing::native_text;

// The platform's own file name of the command (opencode, opencode.exe).
std::string program_in(const std::string& posix_folder) {
  // Builds the fake files and most expected paths alike, so both use the first file name the
  // platform gives the command.
  return native_text(posix_folder + "/" + command_file_names("opencode").front());
}

std::string path_list(std::initializer_list<std::string> posix_folders) {
  std::string out;
  for (const auto& folder : posix_folders) {
    // The separator goes between folders only: on POSIX the two folders used below give
    // "/usr/local/bin:/home/ann/bin".
    if (!out.empty()) out += path_list_separator();
    out += native_text(folder);
  }
  return out;
}

struct FindCase {
  const char* name;
  std::vector<std::string> programs;  // POSIX folders holding an `opencode`
  std::vector<std::string> dirs;      // POSIX paths of folders named like the program
  std::map<std::string, std::string> variables;
  std::string npmrc;                    // ~/.npmrc, when not empty
  // A text starting with "npm:" holds npm's prefix instead, from which the test works out the
  // command folder.
  std::optional<std::string> expected;  // the POSIX folder it is found in
};

TEST(FindOpenCodeTest, LooksWhereTheTerminalWould) {
  const std::string path = path_list({"/usr/local/bin", "/home/ann/bin"});
  // The first case creates its programs in the opposite order to PATH, so creation order cannot
  // decide it. The npm cases place a program both in prefix/bin and in the prefix itself, because
  // each platform looks in a different one of them. The ~/.npmrc text has another setting first,
  // blanks around "=", a "~" and a CRLF ending, all of which the reader has to cope with.
  const FindCase cases[] = {
      {"on PATH, the earlier folder first",
       {"/home/ann/bin", "/usr/local/bin"},
       {},
       {{"PATH", path}},
       "",
       "/usr/local/bin"},
      {"on PATH, the later folder when only it has one",
       {"/home/ann/bin"},
       {},
       {{"PATH", path}},
       "",
       "/home/ann/bin"},
      {"a folder named like the program is no program",
       {"/home/ann/bin"},
       {"/usr/local/bin"},
       {{"PATH", path}},
       "",
       "/home/ann/bin"},
      {"npm's prefix from its variable",
       {"/opt/npm/bin", "/opt/npm"},
       {},
       {{"PATH", path}, {"NPM_CONFIG_PREFIX", native_text("/opt/npm")}},
       "",
       "npm:/opt/npm"},
      {"npm's prefix from ~/.npmrc",
       {"/home/ann/.npm-global/bin", "/home/ann/.npm-global"},
       {},
       {{"PATH", path}},
       "color=false\nprefix = ~/.npm-global\r\n",
       "npm:/home/ann/.npm-global"},
      {"OpenCode's own installer folder",
       {"/home/ann/.opencode/bin"},
       {},
       {{"PATH", path}},
       "",
       "/home/ann/.opencode/bin"},
      {"PATH before the install places",
       {"/home/ann/.opencode/bin", "/home/ann/bin"},
       {},
       {{"PATH", path}},
       "",
       "/home/ann/bin"},
      {"none anywhere", {}, {}, {{"PATH", path}}, "", std::nullopt},
      {"no PATH at all", {"/home/ann/.opencode/bin"}, {}, {}, "", "/home/ann/.opencode/bin"},
  };
  for (const auto& c : cases) {
    FakeEnvironment env;
    FakeFileSystem fs;
    for (const auto& folder : c.programs) fs.add_file(program_in(folder), "#!/bin/sh\n");
    // The folder gets the program's full name, such as /usr/local/bin/opencode, in a place that
    // PATH reaches before the real program.
    for (const auto& dir : c.dirs) fs.add_dir(program_in(dir));
    env.variables = c.variables;
    if (!c.npmrc.empty()) fs.add_file(native_text("/home/ann/.npmrc"), c.npmrc);
    std::optional<std::filesystem::path> found = find_opencode(Context{fs, env});
    std::optional<std::string> want;
    // `want` stays empty when nothing is expected. "npm:" has four characters, so "npm:/opt/npm"
    // leaves "/opt/npm", and on POSIX the result is /opt/npm/bin/opencode.
    if (c.expected) {
      // npm's command folder is prefix/bin on POSIX, the prefix itself on Windows.
      want = c.expected->rfind("npm:", 0) == 0
                 ? path_text(npm_command_folder(native_text(c.expected->substr(4))) /
                             command_file_names("opencode").front())
                 : program_in(*c.expected);
    }
    EXPECT_EQ(found ? std::optional<std::string>(path_text(*found)) : std::nullopt, want) << c.name;
  }
}

#ifdef _WIN32
// npm's launcher is a cmd script; what it starts is run instead, never cmd.
TEST(FindOpenCodeTest, ReadsThroughNpmsLauncherScript) {
  const std::string npm = "C:\\Users\\ann\\AppData\\Roaming\\npm";
  // In the scripts "%dp0%" is the launcher's own folder, here `npm`. The second case names a file
  // without .exe, and the expected program lies in a package nested below that one. In the third
  // the named program is not among `files`, so the search must come back empty.
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> files;
    std::optional<std::string> expected;
  } cases[] = {
      {"an .exe named in the script",
       "@ECHO off\r\n\"%dp0%\\node_modules\\@opencode\\cli\\bin\\opencode.exe\"   %*\r\n",
       {npm + "\\node_modules\\@opencode\\cli\\bin\\opencode.exe"},
       npm + "\\node_modules\\@opencode\\cli\\bin\\opencode.exe"},
      {"a JavaScript launcher: its package's binary package",
       "\"%_prog%\"  \"%dp0%\\node_modules\\opencode-ai\\bin\\opencode\" %*\r\n",
       {npm + "\\node_modules\\opencode-ai\\bin\\opencode",
        npm + "\\node_modules\\opencode-ai\\node_modules\\opencode-windows-x64\\bin\\opencode.exe"},
       npm + "\\node_modules\\opencode-ai\\node_modules\\opencode-windows-x64\\bin\\opencode.exe"},
      {"a launcher whose program is missing",
       "\"%dp0%\\node_modules\\gone\\bin\\opencode.exe\" %*",
       {},
       std::nullopt},
      {"a script that names nothing", "@ECHO off\r\n", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeEnvironment env;
    FakeFileSystem fs;
    // PATH names a folder without the program, so the launcher has to be found through APPDATA.
    env.variables = {{"PATH", "C:\\Windows"}, {"APPDATA", "C:\\Users\\ann\\AppData\\Roaming"}};
    // Present in all cases, so an empty result also shows that the launcher itself is not
    // returned.
    fs.add_file(npm + "\\opencode.cmd", c.script);
    for (const auto& f : c.files) fs.add_file(f, "MZ");
    std::optional<std::filesystem::path> found = find_opencode(Context{fs, env});
    EXPECT_EQ(found ? std::optional<std::string>(path_text(*found)) : std::nullopt, c.expected)
        << c.name;
  }
}
#endif

// The number may follow other text, and the 0 inside the escape sequence "\x1b[0m" must not be
// taken for its start. "-beta.1" is dropped from the version, and "1.2" is none because it has two
// parts only. 3.0.1 and 0.15.8 are versions that belong to neither line.
TEST(FindOpenCodeTest, TellsTheLineByTheVersion) {
  struct Case {
    const char* output;
    std::optional<std::string> version;
    std::optional<OpenCodeLine> line;
  } cases[] = {
      {"1.19.5\n", "1.19.5", OpenCodeLine::kOne},
      {"opencode v2.2.5\n", "2.2.5", OpenCodeLine::kTwo},
      {"\x1b[0m2.10.0-beta.1", "2.10.0", OpenCodeLine::kTwo},
      {"3.0.1", "3.0.1", std::nullopt},
      {"0.15.8", "0.15.8", std::nullopt},
      {"version 1.2", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"Error: Unexpected error", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<OpenCodeVersion> v = parse_opencode_version(c.output);
    // An unread version and a version without a line both give an empty line below; this
    // comparison tells them apart.
    EXPECT_EQ(v ? std::optional<std::string>(v->text) : std::nullopt, c.version) << c.output;
    EXPECT_EQ(v ? v->line : std::nullopt, c.line) << c.output;
  }
}

}  // namespace
}  // namespace keyloom::opencode
