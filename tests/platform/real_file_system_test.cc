// The real file system and environment, in a fresh temporary directory, on
// Linux and on Windows: reads (folders, missing paths, FIFOs, devices, the
// size bound), the no-replace rename, the atomic swap and file status, the
// home folder and the process id.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "platform/files/file_system.h"
#include "platform/files/read_error.h"
#include "platform/messages.h"
#include "platform/system/environment.h"
#include "test_system.h"

namespace keyloom {
namespace {

namespace fs = std::filesystem;

class RealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<test_support::TempDir>("keyloom-files");
    dir_ = temp_->path();
    file_ = dir_ / "opencode.json";
  }

  std::unique_ptr<test_support::TempDir> temp_;
  fs::path dir_;
  fs::path file_;
};

TEST_F(RealFiles, ReadingADirectoryAndMissingPaths) {
  std::string out;
  fs::create_directory(file_);
  std::error_code ec = real_file_system().read_file(file_, &out);
#ifdef _WIN32
  EXPECT_EQ(ec.value(), 5)
      << ec.message();  // ERROR_ACCESS_DENIED: a folder does not open as a file
#else
  EXPECT_EQ(ec, std::errc::is_a_directory);
#endif
  EXPECT_FALSE(is_not_found(ec));
  EXPECT_TRUE(is_not_found(real_file_system().read_file(dir_ / "missing", &out)));
  EXPECT_TRUE(is_not_found(real_file_system().read_file(dir_ / "missing" / "deeper", &out)));
  EXPECT_FALSE(real_file_system().create_directories(dir_ / "a" / "b"));
  EXPECT_FALSE(real_file_system().create_directories(dir_ / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
}

#ifndef _WIN32  // FIFOs and devices in the file system are POSIX's
// Run with a deadline: the fault being tested is a read that never returns.
std::error_code read_within(const fs::path& p, std::string* out,
                            const fs::path& fifo_to_release = {}) {
  auto reading =
      std::async(std::launch::async, [&] { return real_file_system().read_file(p, out); });
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading " << p << " did not return";
    if (!fifo_to_release.empty()) {
      // Let the blocked open through so that the test can end.
      int fd = ::open(fifo_to_release.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    }
  }
  return reading.get();
}

TEST_F(RealFiles, OnlyRegularFilesAreRead) {
  std::string out = "untouched";
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  std::error_code ec = read_within(file_, &out, file_);
  EXPECT_EQ(ec, ReadError::kFifo);
  EXPECT_FALSE(is_not_found(ec));
  EXPECT_EQ(error_text(ec), read_error_text(ReadError::kFifo));

  for (const char* device : {"/dev/zero", "/dev/null"}) {
    const fs::path link = dir_ / ("link-to-" + fs::path(device).filename().string());
    fs::create_symlink(device, link);
    EXPECT_EQ(read_within(link, &out), ReadError::kDevice) << device;
  }
  EXPECT_EQ(out, "untouched");

  // A kernel file reports no size yet has content: read through to the end.
  ASSERT_FALSE(read_within("/proc/self/status", &out));
  EXPECT_NE(out.find("Pid:"), std::string::npos);
}
#endif

TEST_F(RealFiles, FilesBeyondTheLimitAreRefusedUnread) {
  const fs::path big = dir_ / "big";
  test_support::write_file(big, "");
  fs::resize_file(big, kMaxReadBytes + 1);  // sparse: nothing is stored
  std::string out;
  std::error_code ec = real_file_system().read_file(big, &out);
  EXPECT_EQ(ec, ReadError::kTooLarge);
  EXPECT_EQ(error_text(ec), read_error_text(ReadError::kTooLarge));
}

TEST_F(RealFiles, RenameNoReplaceNeverReplaces) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows; the no-replace rename is tested "
                  "there by the Windows replace tests";
#endif
  FileSystem& real = real_file_system();
  test_support::write_file(dir_ / "a", "a");
  test_support::write_file(dir_ / "taken", "taken");
  fs::create_symlink("nowhere", dir_ / "dangling");
  for (const char* to : {"taken", "dangling"}) {
    std::error_code ec = real.rename_no_replace(dir_ / "a", dir_ / to);
    EXPECT_TRUE(is_already_exists(ec)) << to << ": " << ec.message();
  }
  EXPECT_EQ(test_support::read_file(dir_ / "a"), "a");
  EXPECT_EQ(test_support::read_file(dir_ / "taken"), "taken");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  ASSERT_FALSE(real.rename_no_replace(dir_ / "a", dir_ / "free"));
  EXPECT_EQ(test_support::read_file(dir_ / "free"), "a");
  EXPECT_FALSE(fs::exists(dir_ / "a"));
}

#ifndef _WIN32  // an atomic swap is the POSIX system's
// The seams of the safe replacement: an atomic swap where the system has
// one, and a status that tells a file from another that took its name.
TEST_F(RealFiles, ExchangeSwapsAndStatusTellsFilesApart) {
  test_support::write_file(dir_ / "a", "first");
  test_support::write_file(dir_ / "b", "second!");
  FileSystem& fs = real_file_system();
  FileStatus a, b, again;
  ASSERT_FALSE(fs.status(dir_ / "a", &a));
  ASSERT_FALSE(fs.status(dir_ / "b", &b));
  EXPECT_FALSE(a.same_file(b));
  EXPECT_EQ(a.kind, FileStatus::Kind::kFile);
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(a.links, 1u);
  std::string bytes;
  FileStatus as_read;
  ASSERT_FALSE(fs.read_file(dir_ / "a", &bytes, &as_read));
  EXPECT_TRUE(as_read.same_file(a));
  const std::error_code swapped = fs.exchange(dir_ / "a", dir_ / "b");
  if (swapped == std::errc::not_supported) GTEST_SKIP() << "no atomic swap on this system";
  ASSERT_FALSE(swapped) << swapped.message();
  EXPECT_EQ(test_support::read_file(dir_ / "a"), "second!");
  EXPECT_EQ(test_support::read_file(dir_ / "b"), "first");
  ASSERT_FALSE(fs.status(dir_ / "b", &again));
  EXPECT_TRUE(again.same_file(a));
}
#endif

#ifdef _WIN32
TEST(RealEnvironment, HomeAndPid) {
  Environment& env = real_environment();
  EXPECT_EQ(env.process_id(), static_cast<std::uint32_t>(::_getpid()));
  // The profile folder, whatever the variables say.
  Result<fs::path> home = env.home_directory();
  ASSERT_TRUE(home) << home.error();
  EXPECT_TRUE(home->is_absolute()) << home->string();
  test_support::set_env("KEYLOOM_TEST_VARIABLE", "v\u00e9\u8def");
  EXPECT_EQ(env.variable("KEYLOOM_TEST_VARIABLE"), std::wstring(L"v\u00e9\u8def"));
  EXPECT_FALSE(env.variable("KEYLOOM_TEST_UNSET_VARIABLE"));
}
#else
TEST(RealEnvironment, HomeAndPid) {
  Environment& env = real_environment();
  EXPECT_EQ(env.process_id(), static_cast<std::uint32_t>(::getpid()));
  test_support::ScopedEnv scoped;
  scoped.set("HOME", "/somewhere/else");
  EXPECT_EQ(env.home_directory().value(), "/somewhere/else");
  // Unset, empty or relative: the user database's home for this uid answers,
  // never a path under the working directory.
  const struct passwd* pw = ::getpwuid(::getuid());
  const std::string database_home = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "ann", "./ann", "ann/.."}) {
    const std::string shown = unusable ? "\"" + std::string(unusable) + "\"" : "unset";
    if (unusable) {
      scoped.set("HOME", unusable);
    } else {
      scoped.unset("HOME");
    }
    Result<fs::path> home = env.home_directory();
    if (!home) {
      EXPECT_TRUE(database_home.empty()) << "HOME " << shown << ": " << home.error();
      EXPECT_NE(home.error().find("uid " + std::to_string(::getuid())), std::string::npos)
          << home.error();
    } else {
      EXPECT_EQ(*home, fs::path(database_home)) << "HOME " << shown;
    }
  }
  scoped.set("KEYLOOM_TEST_VARIABLE", "v\xFF");
  EXPECT_EQ(env.variable("KEYLOOM_TEST_VARIABLE"), "v\xFF");
  EXPECT_FALSE(env.variable("KEYLOOM_TEST_UNSET_VARIABLE"));
}
#endif

TEST(RealSmallFiles, BoundedRegularFilesOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "made of POSIX pieces (a FIFO, /dev/zero); the Windows table of this "
                  "test is not written yet";
#else
  test_support::TempDir temp("keyloom-small");
  const std::filesystem::path dir = temp.path();
  const std::filesystem::path file = dir / "layer.json";
  std::ofstream(file, std::ios::binary) << std::string(70000, 'x');  // more than one read

  FileSystem& fs = real_file_system();
  std::string bytes;
  EXPECT_FALSE(fs.read_small_file(file, 70000, &bytes));
  EXPECT_EQ(bytes.size(), 70000u);
  EXPECT_EQ(fs.read_small_file(file, 69999, &bytes), std::errc::file_too_large);
#ifndef _WIN32  // pipes in the file system and endless devices are POSIX's
  const std::filesystem::path fifo = dir / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A pipe without a writer would block a plain read; a device could be endless.
  EXPECT_EQ(fs.read_small_file(fifo, 100, &bytes), std::errc::not_supported);
  EXPECT_EQ(fs.read_small_file("/dev/zero", 100, &bytes), std::errc::not_supported);
  EXPECT_EQ(fs.read_small_file(dir, 100, &bytes), std::errc::not_supported);
#else
  EXPECT_EQ(fs.read_small_file(dir, 100, &bytes).value(),
            5);  // ERROR_ACCESS_DENIED: a folder opens as no file
#endif
  EXPECT_TRUE(is_not_found(fs.read_small_file(dir / "missing", 100, &bytes)));
#endif
}

}  // namespace
}  // namespace keyloom
