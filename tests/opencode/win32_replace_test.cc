// Replacing the configuration file on Windows while another program reads
// it: readers keep old-or-new content, and a replace that cannot happen
// leaves the old file and no temporary file behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "opencode/engine.h"
#include "opencode/replace_file.h"
#include "platform/files/file_system.h"

namespace keyloom::opencode {
namespace {

namespace fs = std::filesystem;

// Wine 8 has no FileRenameInfoEx, so there the plain replace runs and an open
// target can only be replaced once its reader lets go.
bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class Win32Replace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (L"keyloom-replace-\u5B89\u88C5 " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()));
    ASSERT_TRUE(fs::create_directories(dir_));
    file_ = dir_ / "opencode.json";
    std::ofstream(file_, std::ios::binary) << "old";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  HANDLE open_reader(DWORD share) {
    HANDLE h = ::CreateFileW(file_.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return h;
  }
  static std::string read_handle(HANDLE h) {
    char buffer[16] = {};
    DWORD n = 0;
    ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(::ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    return std::string(buffer, n);
  }
  std::string content() const {
    std::string bytes;
    EXPECT_FALSE(real_file_system().read_file(file_, &bytes));
    return bytes;
  }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

  Context ctx_ = system_context();
  fs::path dir_;
  fs::path file_;
};

TEST_F(Win32Replace, ReplacesATargetThatNobodyHolds) {
  ASSERT_TRUE(replace_file(ctx_, file_, "new").ok());
  EXPECT_EQ(content(), "new");
  EXPECT_EQ(entries(), std::vector<fs::path>{"opencode.json"});
}

// The way editors, OpenCode and scanners read: sharing deletion.
TEST_F(Win32Replace, AReaderThatSharesDeletionKeepsTheOldContent) {
  HANDLE reader = open_reader(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  Status replaced = replace_file(ctx_, file_, "new");
  EXPECT_EQ(read_handle(reader), "old");
  ::CloseHandle(reader);
  if (under_wine()) {
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(content(), "old");
  } else {
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(content(), "new");
  }
  EXPECT_EQ(entries(), std::vector<fs::path>{"opencode.json"});
}

// A scanner that looks for a moment, even without sharing deletion.
TEST_F(Win32Replace, AReaderThatLetsGoSoonDelaysTheReplaceOnly) {
  for (DWORD share : {DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}, DWORD{FILE_SHARE_READ}}) {
    SCOPED_TRACE(share);
    HANDLE reader = open_reader(share);
    std::thread scanner([reader] {
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      ::CloseHandle(reader);
    });
    Status replaced = replace_file(ctx_, file_, "new");
    scanner.join();
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(content(), "new");
    EXPECT_EQ(entries(), std::vector<fs::path>{"opencode.json"});
    std::ofstream(file_, std::ios::binary) << "old";
  }
}

// Without sharing deletion, held for good: no rename can take the name.
TEST_F(Win32Replace, AReaderThatHoldsWithoutSharingDeletionFailsCleanly) {
  HANDLE reader = open_reader(FILE_SHARE_READ);
  Status replaced = replace_file(ctx_, file_, "new");
  EXPECT_EQ(read_handle(reader), "old");
  ::CloseHandle(reader);
  ASSERT_FALSE(replaced.ok());
  const std::string lead = "写入 ";
  EXPECT_EQ(replaced.error().rfind(lead, 0), 0u) << replaced.error();
  EXPECT_NE(replaced.error().find("\u5B89\u88C5"), std::string::npos) << replaced.error();
  EXPECT_NE(replaced.error().back(), '\n');
  EXPECT_EQ(content(), "old");
  EXPECT_EQ(entries(), std::vector<fs::path>{"opencode.json"});
}

}  // namespace
}  // namespace keyloom::opencode
