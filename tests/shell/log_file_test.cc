/*
 * Checks the log writer against real files in a temporary folder, and the choice of log folder
 * against an environment held in memory. The log tests write through a LogFile and then read the
 * folder back, so they judge what reached the disk. The folder test runs a table of variable
 * values, one table per platform, through log_folder with a fixed home directory, so the machine's
 * own settings play no part.
 */
#include "shell/log_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/system/log_folder.h"
#include "test_system.h"

namespace keyloom::shell {
namespace {

using test_support::TempDir;

class HomeOnly final : public Environment {
 public:
  std::map<std::string, std::string> variables;
  Result<std::filesystem::path> home_directory() override {
    return std::filesystem::path("/home/ann");
  }
  std::optional<NativeString> variable(std::string_view name) override {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    // Copies character by character into whatever character type NativeString has, which is enough
    // for the ASCII values used here.
    return NativeString(it->second.begin(), it->second.end());
  }
  std::optional<std::filesystem::path> working_directory() override { return std::nullopt; }
  std::uint32_t process_id() override { return 1; }
  bool process_running(std::uint32_t) override { return false; }
  WallTime now() override { return WallTime{}; }
  std::optional<std::uint32_t> effective_user() override { return std::nullopt; }
};

// Binary mode keeps line ends as they were written. A file that can't be opened reads as an empty
// string.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogFile, LinesAreStampedBoundedAndRotatedToTwoFiles) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "state" / "logs";
  LogFile log(folder, "keyloom", [] { return std::string("2027-01-04T11:40:22Z"); });
  log.write("runtime 120.0.2210.91 at C:\\runtime\nsecond line");
  EXPECT_EQ(read(folder / "keyloom.log"),
            "2027-01-04T11:40:22Z runtime 120.0.2210.91 at C:\\runtime second line\n");
  const std::string long_line(3 * kMaxLogLine, 'x');
  // Asks for about three times what one file may hold, so rotation must happen and older text must
  // be dropped.
  for (std::size_t i = 0; i < 3 * kMaxLogBytes / kMaxLogLine; ++i) log.write(long_line);
  const auto current = std::filesystem::file_size(folder / "keyloom.log");
  const auto older = std::filesystem::file_size(folder / "keyloom.1.log");
  EXPECT_LE(current, kMaxLogBytes);
  EXPECT_LE(older, kMaxLogBytes);
  // The rotated file must be nearly full: short by at most one line, with 100 bytes to spare for
  // the stamp, space and newline (22 bytes here).
  EXPECT_GT(older, kMaxLogBytes - kMaxLogLine - 100);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 2u);
}

TEST(LogFile, AFolderThatCannotBeMadeIsNoFailure) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "a file where the folder should be";
  // The parent is a regular file, so no folder can be created below it.
  LogFile log(dir.path() / "file" / "logs", "keyloom", {});
  log.write("nothing happens");
  EXPECT_FALSE(std::filesystem::exists(log.path()));
}

TEST(LogFolder, TheSystemsStateFolderElseTheDefaultUnderHome) {
  struct Case {
    std::optional<std::string> value;
    std::string folder;
  };
#ifdef _WIN32
  const char* variable = "LOCALAPPDATA";
  const Case cases[] = {
      {"C:\\Users\\ann\\AppData\\Local", "C:/Users/ann/AppData/Local/com.lumox.keyloom/logs"},
      {std::nullopt, "/home/ann/AppData/Local/com.lumox.keyloom/logs"},
  };
#else
  const char* variable = "XDG_STATE_HOME";
  const Case cases[] = {
      {std::nullopt, "/home/ann/.local/state/com.lumox.keyloom/logs"},
      {"/var/state", "/var/state/com.lumox.keyloom/logs"},
      {"relative/state", "/home/ann/.local/state/com.lumox.keyloom/logs"},
      {"", "/home/ann/.local/state/com.lumox.keyloom/logs"},
  };
#endif
  for (const Case& c : cases) {
    HomeOnly env;
    // An unset case adds no key, so variable() returns nullopt for it.
    if (c.value) env.variables[variable] = *c.value;
    Result<std::filesystem::path> folder = log_folder(env, "com.lumox.keyloom");
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->generic_string(), c.folder) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace keyloom::shell
