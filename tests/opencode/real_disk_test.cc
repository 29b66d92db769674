// The engine on the real disk, in a fresh temporary directory, on Linux and
// on Windows: what the in-memory file system cannot show (modes, links, FIFOs,
// file times, the real home).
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
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "base/messages.h"
#include "config/build_settings.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/make_backup.h"
#include "opencode/replace_file.h"
#include "opencode/restore_backup.h"
#include "opencode/template.h"
#include "platform/files/file_system.h"
#include "platform/files/read_error.h"
#include "platform/system/environment.h"
#include "test_system.h"

namespace keyloom::opencode {
namespace {

namespace fs = std::filesystem;

class RealDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<test_support::TempDir>("keyloom-engine");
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
      out.push_back(test_support::path_utf8(e.path().filename()));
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

  std::unique_ptr<test_support::TempDir> temp_;
  Context ctx_ = system_context();
  fs::path dir_;
  fs::path file_;
};

TEST_F(RealDisk, ReplaceFileLeavesAnOwnerOnlyFileAndNoTemporary) {
  write(file_, "old");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  const std::string bytes("new\0content\n", 12);
  Status s = replace_file(ctx_, file_, bytes);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(read(file_), bytes);
  EXPECT_EQ(names(), std::vector<std::string>{"opencode.json"});
  expect_owner_only(file_);
}

TEST_F(RealDisk, ReadOnlyDirectoryGivesTheWriteMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "a read-only folder is a POSIX mode; Windows folders take ACLs, which Wine does "
                  "not enforce";
#else
  if (::geteuid() == 0) {
    // Root passes every permission check (and CI runs as root): the test runs
    // again in a process of its own as an unprivileged user, which must pass it.
    const char* kSetpriv = "/usr/bin/setpriv";
    if (::getpwnam("nobody") == nullptr || ::access(kSetpriv, X_OK) != 0) {
      GTEST_SKIP() << "running as root, with no user \"nobody\" or no setpriv to drop to";
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The report goes to a folder of root's that the user may write to.
    test_support::TempDir report_dir("keyloom-unprivileged");
    fs::permissions(report_dir.path(), fs::perms::all);
    const fs::path report = report_dir.path() / "report.xml";
    const int status = test_support::run_program(
        {kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
         "--gtest_filter=RealDisk." + name, "--gtest_output=xml:" + report.string()},
        report_dir.path());
    const std::string xml = read(report);
    EXPECT_EQ(status, 0) << xml;
    // Run to its end as that user, not skipped there too.
    EXPECT_NE(xml.find("result=\"completed\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("failures=\"0\""), std::string::npos) << xml;
    return;
  }
  write(file_, "old");
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  Status s = replace_file(ctx_, file_, "new");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), step_failed(kWrite, file_.string(), "Permission denied"));
  EXPECT_EQ(read(file_), "old");
#endif
}

TEST_F(RealDisk, MakeBackupFollowsLinksWhenTestingNames) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows and are not made by its users' tools";
#endif
  const std::string stamp = backup_stamp(ctx_.env);
  // The clock may move on between stamps; cover the next second too.
  for (const std::string& s :
       {stamp, format_backup_stamp(ctx_.env.now() + std::chrono::seconds(1))}) {
    fs::create_directory(dir_ / ("opencode.json.lumox-" + s + ".bak"));
    write(dir_ / "target", "t");
    fs::create_symlink("target", dir_ / ("opencode.json.lumox-" + s + "-2.bak"));
    fs::create_symlink("nowhere", dir_ / ("opencode.json.lumox-" + s + "-3.bak"));
  }
  Result<fs::path> p = make_backup(ctx_, file_, "old bytes");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->filename().string().substr(p->filename().string().size() - 6), "-3.bak");
  EXPECT_FALSE(fs::is_symlink(*p));
  EXPECT_EQ(read(*p), "old bytes");
  EXPECT_EQ(read(dir_ / "target"), "t");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(RealDisk, PruneUsesTheEntriesOwnTimes) {
  for (int i = 0; i < 7; ++i) {
    const fs::path p = dir_ / ("opencode.json.lumox-" + std::to_string(i) + ".bak");
    write(p, "x");
    set_mtime(p, 1000000 + i * 10);
  }
  // A link whose own time is newest, pointing at a very old file (on Windows,
  // where links are rare, a plain file of that time).
  write(dir_ / "old-target", "x");
  set_mtime(dir_ / "old-target", 1);
#ifdef _WIN32
  write(dir_ / "opencode.json.lumox-link.bak", "x");
#else
  fs::create_symlink("old-target", dir_ / "opencode.json.lumox-link.bak");
#endif
  set_mtime(dir_ / "opencode.json.lumox-link.bak", 2000000);
  write(file_, "current");

  prune_backups(ctx_, file_);
  EXPECT_EQ(names(), (std::vector<std::string>{
                         "old-target", "opencode.json", "opencode.json.lumox-3.bak",
                         "opencode.json.lumox-4.bak", "opencode.json.lumox-5.bak",
                         "opencode.json.lumox-6.bak", "opencode.json.lumox-link.bak"}));
}

#ifndef _WIN32  // a FIFO at the path, and HOME set the POSIX way
// File times past April 2262, where a nanosecond count since 1970 overflows.
TEST_F(RealDisk, FileTimesAndTheClockBeyond2262) {
#ifdef _WIN32
  GTEST_SKIP() << "setting a file time needs std::chrono::system_clock here, which ends in 2262";
#else
  const time_t y2300 = 10413792000;  // 2300-01-01 00:00:00 UTC
  write(dir_ / "opencode.json.lumox-far.bak", "x");
  set_mtime(dir_ / "opencode.json.lumox-far.bak", y2300);
  std::vector<DirEntry> entries;
  ASSERT_FALSE(real_file_system().list_directory(dir_, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mtime, wall_time(y2300, 0));
  EXPECT_EQ(opencode::format_backup_stamp(entries[0].mtime), "23000101-000000");
#endif
  // The real clock reads the same second as the C library's.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(real_environment().now().time_since_epoch());
  EXPECT_LE(std::abs(now.count() - static_cast<long long>(std::time(nullptr))), 2);
}
#endif

#ifndef _WIN32  // a FIFO at the path, and HOME set the POSIX way
TEST_F(RealDisk, AFifoAtTheConfigurationPathNeitherBlocksNorIsTouched) {
  test_support::ScopedEnv env;
  env.set("HOME", dir_.string()).unset("XDG_CONFIG_HOME");
  const fs::path file = dir_ / ".config" / "opencode" / "opencode.json";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  auto calls = std::async(std::launch::async, [&] {
    Result<ConfigState> state = load_state(ctx_);
    EXPECT_TRUE(state && !state->exists);
    Result<ApplyResult> r =
        apply_config(ctx_, {{"gemini", std::string(build::kKeyPrefix) + "gemini-key-1"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), step_failed(kRead, file.string(), "不是普通文件，而是命名管道（FIFO）"));
  });
  if (calls.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the engine blocked on the FIFO";
    for (int i = 0; i < 3; ++i) {
      int fd = ::open(file.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    }
  }
  calls.get();
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}
#endif

// The whole command on a real, empty configuration folder. On Linux the home
// is $HOME; on Windows it is the profile folder, which the test cannot move,
// so an absolute XDG_CONFIG_HOME points the engine at the test's folder.
// Dotfiles in git: the configuration folder a link into them, restore given
// the folder's real path; and the file itself a link, written through.
TEST_F(RealDisk, LinkedFolderAndLinkedFile) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows; the engine's links are tested on "
                  "the in-memory file system";
#else
  test_support::ScopedEnv env;
  env.set("HOME", dir_.string()).unset("XDG_CONFIG_HOME");
  const fs::path real = dir_ / "dotfiles" / "opencode";
  fs::create_directories(real);
  fs::create_directories(dir_ / ".config");
  fs::create_directory_symlink("../dotfiles/opencode", dir_ / ".config" / "opencode");
  write(real / "opencode.json.lumox-20250101-000000.bak", "{\"restored\": 1}\n");
  write(real / "mine.json", "{}\n");
  fs::create_symlink("mine.json", real / "opencode.json");

  Result<RestoreResult> r =
      restore_backup(ctx_, (real / "opencode.json.lumox-20250101-000000.bak").string());
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(fs::is_symlink(real / "opencode.json"));
  EXPECT_EQ(read(real / "mine.json"), "{\"restored\": 1}\n");
  ASSERT_EQ(r->notices.size(), 1u);
#endif
}

TEST_F(RealDisk, ApplyConfigOnAnEmptyHome) {
  const auto saved_home = test_support::get_env("HOME");
  const auto saved_xdg = test_support::get_env("XDG_CONFIG_HOME");
#ifdef _WIN32
  test_support::set_env("XDG_CONFIG_HOME", test_support::path_utf8(dir_ / ".config"));
#else
  test_support::set_env("HOME", dir_.string());
  test_support::unset_env("XDG_CONFIG_HOME");
#endif

  const std::string gemini = std::string(build::kKeyPrefix) + "gemini-key-1";
  Result<ApplyResult> r = apply_config(ctx_, {{"gemini", gemini}});
  ASSERT_TRUE(r) << r.error();
  const fs::path file = dir_ / ".config" / "opencode" / "opencode.json";
  EXPECT_EQ(r->path, test_support::path_utf8(file));
  EXPECT_TRUE(r->created);
  EXPECT_EQ(r->model, "Gemini 4 Hydrogen");
  Document expected = builtin_template();
  *lookup(expected, api_key_pointer("lumox-gemini")) = gemini;
  EXPECT_EQ(read(file), serialize(expected));
  expect_owner_only(file);

  r = apply_config(ctx_, {{"gemini", gemini}});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->unchanged);

  for (int i = 2; i <= 8; ++i) {
    r = apply_config(ctx_, {{"gemini", gemini + std::to_string(i)}});
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->backup);
  }
  Result<ConfigState> state = load_state(ctx_);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->slots[0].saved_key, gemini + "8");
  int backups = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path())) {
    if (e.path() == file) continue;
    ++backups;
    EXPECT_TRUE(is_backup_of(file, e.path().filename())) << e.path();
    expect_owner_only(e.path());
  }
  EXPECT_EQ(backups, 5);

  if (saved_home) test_support::set_env("HOME", *saved_home);
  if (saved_xdg) {
    test_support::set_env("XDG_CONFIG_HOME", *saved_xdg);
  } else {
    test_support::unset_env("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace keyloom::opencode
