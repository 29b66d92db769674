// The real Windows file system's own rules: folder names Windows cannot
// have, what a failed run leaves behind, and paths longer than MAX_PATH.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/files/file_system.h"
#include "platform/files/name_error.h"

namespace keyloom {
namespace {

namespace fs = std::filesystem;

class Win32FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (L"keyloom-fs-\u5F20 \u4E09-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()));
    ASSERT_TRUE(fs::create_directories(dir_));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(Win32FileSystem, RefusesNamesWindowsCannotHaveAndLeavesNothing) {
  struct Case {
    const wchar_t* tail;
    NameError why;
  };
  const Case cases[] = {
      {L"h1p\\CON\\opencode", NameError::kReserved},
      {L"h1p\\nul\\opencode", NameError::kReserved},
      {L"h1p\\Com1.txt\\opencode", NameError::kReserved},
      {L"h1p\\LPT9", NameError::kReserved},
      {L"h1p\\aux .cfg", NameError::kReserved},
      {L"h1p\\cfg.\\opencode", NameError::kTrailingDotOrBlank},
      {L"h1p\\cfg \\opencode", NameError::kTrailingDotOrBlank},
      {L"h1p\\opencode.", NameError::kTrailingDotOrBlank},
  };
  for (const Case& c : cases) {
    const std::error_code ec = real_file_system().create_directories(dir_ / c.tail);
    EXPECT_EQ(ec, make_error_code(c.why)) << fs::path(c.tail).string() << ": " << ec.message();
    EXPECT_FALSE(fs::exists(dir_ / L"h1p")) << fs::path(c.tail).string();
  }
  // The reason is the user's own language, as every message is.
  EXPECT_NE(error_text(make_error_code(NameError::kReserved)).find("CON"), std::string::npos);
}

TEST_F(Win32FileSystem, MakesEveryMissingFolderAndAcceptsExistingOnes) {
  FileSystem& files = real_file_system();
  const fs::path deep = dir_ / L"a" / L"\u914D\u7F6E" / L"opencode";
  EXPECT_FALSE(files.create_directories(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_FALSE(files.create_directories(deep));
  EXPECT_FALSE(files.create_directories(fs::path(deep.native() + L"\\")));
  EXPECT_FALSE(files.create_directories(dir_ / L"a" / L".." / L"b" / L"." / L"c"));
  EXPECT_TRUE(fs::is_directory(dir_ / L"b" / L"c"));
  // A file where a folder should be: the system's own reason, in its words.
  {
    std::unique_ptr<WritableFile> out;
    ASSERT_FALSE(files.create_exclusive(dir_ / L"file", &out));
    ASSERT_FALSE(out->close());
  }
  const std::error_code ec = files.create_directories(dir_ / L"file" / L"opencode");
  EXPECT_TRUE(ec);
  EXPECT_EQ(ec.category(), std::system_category());
}

// Past MAX_PATH, written with "/" and ".." as a user may: every operation of
// the engine still finds the same files.
TEST_F(Win32FileSystem, PathsBeyondMaxPathWithEveryForm) {
  FileSystem& files = real_file_system();
  std::wstring text = dir_.native();
  while (text.size() < 280) text += L"/" + std::wstring(30, L'\u914D') + L"/sub/..";
  const fs::path deep = fs::path(text) / L"opencode";
  ASSERT_FALSE(files.create_directories(deep));
  const fs::path file = deep / L"opencode.json";
  ASSERT_GT(file.native().size(), 300u);
  {
    std::unique_ptr<WritableFile> out;
    ASSERT_FALSE(files.create_exclusive(deep / L".opencode.json.tmp", &out));
    ASSERT_FALSE(out->write("{}\n"));
    ASSERT_FALSE(out->sync());
    ASSERT_FALSE(out->close());
  }
  ASSERT_FALSE(files.rename(deep / L".opencode.json.tmp", file));
  std::string bytes;
  ASSERT_FALSE(files.read_file(file, &bytes));
  EXPECT_EQ(bytes, "{}\n");
  EXPECT_TRUE(files.exists(file));
  std::vector<DirEntry> entries;
  ASSERT_FALSE(files.list_directory(deep, &entries));
  ASSERT_EQ(entries.size(), 1u);
  // (final_path is left out: Wine 8 answers ERROR_MORE_DATA for a final name
  // past MAX_PATH whatever the buffer; docs/WINDOWS.md lists it.)
  EXPECT_FALSE(files.remove(file));
  EXPECT_FALSE(files.exists(file));
}

}  // namespace
}  // namespace keyloom
