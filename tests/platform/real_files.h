// A fresh temporary folder on the real file system for each test, and the
// helpers the tests of real files share: the platform layer's own
// (tests/platform) and the engine's on real disk (tests/opencode).
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "test_system.h"

namespace keyloom::test_support {

namespace fs = std::filesystem;

class RealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<TempDir>("keyloom-engine");
    dir_ = temp_->path();
    file_ = dir_ / "opencode.json";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    temp_.reset();
  }

  static std::string read(const fs::path& p) {
    std::string bytes;
    EXPECT_FALSE(real_file_system().read_file(p, &bytes)) << p;
    return bytes;
  }
  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      out.push_back(path_utf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The entry's own time; a link's own, not its target's.
  static void set_mtime(const fs::path& p, time_t seconds) {
#ifdef _WIN32
    const auto t =
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(seconds));
    std::error_code ec;
    fs::last_write_time(p, t, ec);
    ASSERT_FALSE(ec) << p;
#else
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
#endif
  }
  // Owner-only permissions are a POSIX mode; on Windows the file inherits the
  // ACL of the user's own folder.
  static void expect_owner_only(const fs::path& p) {
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
#else
    (void)p;
#endif
  }

  std::unique_ptr<TempDir> temp_;
  fs::path dir_;
  fs::path file_;
};

}  // namespace keyloom::test_support
