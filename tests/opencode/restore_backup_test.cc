/*
 * Tests listing the backups of the configuration file and restoring one of them, on an in-memory
 * FakeSystem. A restore takes a bare name or a path, checks that it leads to a regular backup file
 * in the configuration folder, saves the current file as a new backup, then replaces it and prunes
 * old backups. Nothing is saved when there is no current file or when its bytes already match. The
 * refusals and the failed write must leave the current file as it was.
 */
#include "opencode/restore_backup.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "fakes.h"
#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

using testing::FakeFileSystem;
using testing::FakeSystem;
using testing::kConfigDir;
using testing::kConfigFile;
using testing::utc;

const std::string kB1 = "opencode.json.lumox-20250101-000001.bak";
const std::string kB2 = "opencode.json.lumox-20250101-000002.bak";

// Two of the backups share a modification time, which exercises the tie rule. The notes file is
// the newest entry, so it would head the list if names were not filtered.
void add_backups(FakeSystem& sys) {
  sys.fs.add_file(kConfigDir + "/" + kB1, "first", utc(2025, 1, 1, 0, 0, 1));
  sys.fs.add_file(kConfigDir + "/" + kB2, "second", utc(2025, 1, 1, 0, 0, 2));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-same-a.bak", "", utc(2025, 1, 1, 0, 0, 2));
  sys.fs.add_file(kConfigDir + "/notes.txt", "", utc(2025, 1, 1, 0, 0, 9));
}

TEST(ListBackups, NewestFirst) {
  FakeSystem sys;
  add_backups(sys);
  Result<std::vector<BackupInfo>> list = list_backups(sys.ctx);
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 3u);
  // Both this and the next entry have second 2; "same-a" sorts after "2025..." by path, and the
  // later path comes first.
  EXPECT_EQ((*list)[0].name, "opencode.json.lumox-same-a.bak");  // equal time, later path
  EXPECT_EQ((*list)[1].name, kB2);
  EXPECT_EQ((*list)[2].name, kB1);
  EXPECT_EQ((*list)[2].mtime, utc(2025, 1, 1, 0, 0, 1));
}

TEST(ListBackups, NoDirectoryMeansNone) {
  FakeSystem sys;
  Result<std::vector<BackupInfo>> list = list_backups(sys.ctx);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  sys.fs.add_dir(kConfigDir);
  // A folder that exists but cannot be read is an error, unlike a missing one, so that an
  // unreadable folder is not mistaken for having no backups.
  sys.fs.fail(FakeFileSystem::Op::kList, std::errc::permission_denied);
  list = list_backups(sys.ctx);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), step_failed(kRead, kConfigDir, "Permission denied"));
}

TEST(RestoreBackup, BacksUpTheCurrentFileThenReplacesIt) {
  FakeSystem sys;
  add_backups(sys);
  sys.fs.add_file(kConfigFile, "current");
  Result<RestoreResult> r = restore_backup(sys.ctx, kB1);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->path, kConfigFile);
  EXPECT_EQ(r->restored, kB1);
  ASSERT_TRUE(r->backup);
  // The stamp comes from the fake system's time, 2025-03-14 09:30:05, not from the file being
  // saved.
  EXPECT_EQ(*r->backup, "opencode.json.lumox-20250314-093005.bak");
  EXPECT_FALSE(r->unchanged);
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "first");
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + *r->backup), "current");
  // The restored backup is copied, not moved, so it can be restored again.
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + kB1), "first");
}

TEST(RestoreBackup, WithoutCurrentFileOrWithTheSameBytes) {
  FakeSystem sys;
  add_backups(sys);
  Result<RestoreResult> r = restore_backup(sys.ctx, kB2);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->backup);
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "second");
  // The file now holds "second", so restoring the same backup again must leave the count of
  // changes to the file system where it is: no write, no new backup.
  const int mutations = sys.fs.mutations;
  r = restore_backup(sys.ctx, kB2);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->unchanged);
  EXPECT_FALSE(r->backup);
  EXPECT_EQ(sys.fs.mutations, mutations);
}

TEST(RestoreBackup, RefusesWhatIsNotABackupOfTheFile) {
  FakeSystem sys;
  add_backups(sys);
  // This file exists and has a fitting name. "../opencode.json.lumox-x.bak" below reaches it from
  // /home/ann/project, so that refusal rests on the folder and not on a missing file.
  sys.fs.add_file(testing::native_text("/home/ann/opencode.json.lumox-x.bak"), "elsewhere");
  sys.fs.add_file(kConfigFile, "current");
  // Names without a separator are looked up in the configuration folder, ".." and the empty name
  // included. The last entry is a path into the right folder whose file name is not that of a
  // backup.
  const std::vector<std::string> names = {"notes.txt",
                                          "",
                                          "opencode.json",
                                          "..",
                                          "opencode.json.lumox-missing.bak",
                                          kConfigDir + "/notes.txt"};
  for (const std::string& name : names) {
    Result<RestoreResult> r = restore_backup(sys.ctx, name);
    EXPECT_FALSE(r) << name;
    if (r) continue;
    // The message carries only the last component. Without a slash rfind gives npos, and adding 1
    // wraps to 0, which keeps the whole name.
    EXPECT_EQ(r.error(), no_such_backup(name.substr(name.rfind('/') + 1)));
  }
  // Paths must lead into the configuration folder (relative ones from the
  // working directory, /home/ann/project here).
  const std::vector<std::string> elsewhere = {
      "../opencode.json.lumox-x.bak",
      "sub/opencode.json.lumox-x.bak",
      testing::native_text("/home/ann/opencode.json.lumox-x.bak"),
      kConfigDir + "/sub/../../opencode.json.lumox-x.bak",
      "./" + kB1,
      testing::native_text("/home/ann2/.config/opencode/") + kB1,
      testing::native_text("/home/ann/.config/opencode2/") + kB1};
  // Here the message repeats the path as it was given. "./" makes a name relative to the working
  // directory, so kB1 is refused in that form though the bare name is accepted; "ann2" and
  // "opencode2" rule out a comparison by string prefix.
  for (const std::string& path : elsewhere) {
    Result<RestoreResult> r = restore_backup(sys.ctx, path);
    EXPECT_FALSE(r) << path;
    if (r) continue;
    EXPECT_EQ(r.error(), backup_outside_folder(path, kConfigDir));
  }
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "current");
}

TEST(RestoreBackup, TakesAPathIntoTheConfigurationFolder) {
  std::vector<std::string> paths = {kConfigDir + "/" + kB1, kConfigDir + "/./sub/../" + kB1,
                                    std::string("../.config/opencode/") + kB1,
                                    // The folder by another name the file system resolves:
                                    // a link, or a Windows short name.
                                    testing::native_text("/home/ANN~1/.config/opencode/") + kB1};
#ifdef _WIN32
  // Windows compares names without letter case.
  paths.push_back("c:\\users\\ann\\.config\\opencode\\" + kB1);
  paths.push_back("C:\\USERS\\ANN\\.CONFIG\\OPENCODE\\" + kB1);
  paths.push_back("C:/Users/ann/.config/opencode/" + kB1);
#endif
  for (const std::string& path : paths) {
    // A fresh system for each path: after one restore the file would already hold "first", and the
    // later checks would pass without any write.
    FakeSystem sys;
    add_backups(sys);
    // The short name differs from kConfigDir as text, so it matches only once the file system has
    // resolved it.
    sys.fs.final_names[testing::native_text("/home/ANN~1/.config/opencode")] = kConfigDir;
    // From here "../.config/opencode/" leads to /home/ann/.config/opencode.
    sys.env.cwd = testing::native_text("/home/ann/project");
    Result<RestoreResult> r = restore_backup(sys.ctx, path);
    ASSERT_TRUE(r) << path << ": " << r.error();
    EXPECT_EQ(r->restored, kB1);
    EXPECT_EQ(sys.fs.bytes(kConfigFile), "first");
  }
}

// Saving the current file makes six backups and pruning keeps five. By age alone the one dated
// January 1 would go, but it is the source of this restore, so the one dated January 2 is removed.
TEST(RestoreBackup, TheOldestOfFiveIsNotPrunedByItsOwnRestore) {
  FakeSystem sys;
  for (int i = 1; i <= 5; ++i) {
    sys.fs.add_file(kConfigDir + "/opencode.json.lumox-2025010" + std::to_string(i) + "-000000.bak",
                    "backup " + std::to_string(i), utc(2025, 1, i));
  }
  sys.fs.add_file(kConfigFile, "current", utc(2025, 2, 1));
  sys.fs.clock = utc(2025, 3, 1);
  const std::string oldest = "opencode.json.lumox-20250101-000000.bak";
  Result<RestoreResult> r = restore_backup(sys.ctx, oldest);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "backup 1");
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + oldest), "backup 1");  // still there
  std::size_t backups = 0;
  // ends_with gives a bool, which adds 1 for a match and 0 otherwise.
  for (const std::string& n : sys.fs.names(kConfigDir)) backups += n.ends_with(".bak");
  EXPECT_EQ(backups, 5u);  // the next oldest went instead
  EXPECT_FALSE(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-20250102-000000.bak"));
}

TEST(RestoreBackup, ANameLikeABackupMustBeARegularFile) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "current");
  sys.fs.add_file(testing::native_text("/etc/passwd"), "root:x:0:0");
  // The link leads to a regular file but is refused itself; following it would copy the target's
  // bytes into the configuration. Its ".kept" ending still passes the name check, since the error
  // is about the file's kind and not about an unknown backup.
  sys.fs.add_link(kConfigDir + "/opencode.json.lumox-x.kept", testing::native_text("/etc/passwd"));
  sys.fs.add_dir(kConfigDir + "/opencode.json.lumox-d.bak");
  for (const std::string name : {"opencode.json.lumox-x.kept", "opencode.json.lumox-d.bak"}) {
    Result<RestoreResult> r = restore_backup(sys.ctx, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), backup_not_regular(name));
  }
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "current");
}

TEST(RestoreBackup, FailedReplacementKeepsTheCurrentFile) {
  FakeSystem sys;
  add_backups(sys);
  sys.fs.add_file(kConfigFile, "current");
  // The failure is tied to the configuration file's path, so it is aimed at the final replacement
  // and not at renames elsewhere.
  sys.fs.fail(FakeFileSystem::Op::kRename, std::errc::io_error, FakeFileSystem::at(kConfigFile));
  Result<RestoreResult> r = restore_backup(sys.ctx, kB1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), step_failed(kWrite, kConfigFile, "Input/output error"));
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "current");
}

}  // namespace
}  // namespace keyloom::opencode
