/*
 * Checks how backups are named, how make_backup writes one, and how prune_backups thins out the
 * old ones. make_backup looks for a free stamped name, writes the bytes to a temporary file, and
 * renames that file into place without replacing another backup; if the name has been taken by
 * then, it goes on to the next. is_backup_of tells by the name whether a file belongs to the
 * family, and pruning keeps the five newest of that family. The fake clock and injected failures
 * make names and error texts predictable.
 */
#include "opencode/make_backup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/messages.h"
#include "fakes.h"

namespace keyloom::opencode {
namespace {

using testing::FakeFileSystem;
using testing::FakeSystem;
using testing::kConfigDir;
using testing::kConfigFile;
using testing::utc;
using Op = FakeFileSystem::Op;

TEST(BackupStamp, UtcCivilTime) {
  struct Case {
    WallTime t;
    const char* stamp;
  };
  // Fractions of a second are cut off, not rounded: 05.999999999 stays 05. Times before 1970 all
  // give the stamp of its first second. A signed 64-bit count of nanoseconds ends about
  // 9,223,372,036.85 seconds after 1970, at 23:47:16.85 on 11 April 2262, so 23:47:17 is the first
  // whole second beyond it.
  const Case cases[] = {
      {utc(2025, 3, 14, 9, 30, 5, 999999999), "20250314-093005"},
      {utc(1970, 1, 1), "19700101-000000"},
      {utc(1969, 12, 31, 23, 59, 59), "19700101-000000"},
      {utc(1900, 6, 1, 12), "19700101-000000"},
      {utc(2024, 2, 29, 23, 59, 59), "20240229-235959"},
      {utc(2000, 3, 1), "20000301-000000"},
      {utc(2100, 2, 28, 1, 2, 3), "21000228-010203"},
      {utc(2199, 12, 31, 23, 59, 59), "21991231-235959"},
      // Past April 2262, where a nanosecond count since 1970 overflows.
      {utc(2262, 4, 11, 23, 47, 17), "22620411-234717"},
      {utc(2262, 4, 12), "22620412-000000"},
      {utc(2300, 1, 1), "23000101-000000"},
      {utc(9999, 12, 31, 23, 59, 59), "99991231-235959"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_backup_stamp(c.t), c.stamp);
}

TEST(BackupFamily, Membership) {
  struct Case {
    const char* name;
    bool member;
  };
  // A member starts with "opencode.json.lumox-" and ends in ".bak"; what stands between is free
  // and may be empty. Temporary files fail at both ends, with a leading dot and ".tmp", so they do
  // not count as backups.
  const Case cases[] = {
      {"opencode.json.lumox-20250314-093005.bak", true},
      {"opencode.json.lumox-20250314-093005-2.bak", true},
      {"opencode.json.lumox-anything.bak", true},
      {"opencode.json.lumox-.bak", true},
      {"opencode.json.lumox-notes.txt", false},
      {"opencode.json.bak", false},
      {"opencode.json", false},
      {".opencode.json.lumox-4242-1.tmp", false},
      {"other.json.lumox-20250314-093005.bak", false},
      {"xopencode.json.lumox-1.bak", false},
#ifndef _WIN32  // Windows names are UTF-16: no invalid bytes
      {"opencode.json.lumox-\xFF.bak", false},
#endif
      {"opencode.json.lumox-1.bak.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_backup_of(kConfigFile, c.name), c.member) << c.name;
}

TEST(MakeBackup, WritesTheBytesUnderAStampedName) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  // The length 7 is given because the text contains a NUL. Carriage return, NUL and the invalid
  // byte 0xFF must arrive unchanged, so the backup has to be written as raw bytes.
  const std::string old("old\r\n\0\xFF", 7);
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, old);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->string(),
            testing::native_text(kConfigDir + "/opencode.json.lumox-20250314-093005.bak"));
  EXPECT_EQ(sys.fs.bytes(*p), old);
  // The stamped file is the only entry, so the temporary file is gone as well.
  EXPECT_EQ(sys.fs.names(kConfigDir),
            std::vector<std::string>{"opencode.json.lumox-20250314-093005.bak"});
}

TEST(MakeBackup, TwoInOneSecondTakeTheCounterForm) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  // The clock shows the same second for all three calls, so the names differ by the counter. It
  // starts at 2: the plain name counts as the first.
  ASSERT_TRUE(make_backup(sys.ctx, kConfigFile, "1"));
  Result<std::filesystem::path> second = make_backup(sys.ctx, kConfigFile, "2");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "opencode.json.lumox-20250314-093005-2.bak");
  Result<std::filesystem::path> third = make_backup(sys.ctx, kConfigFile, "3");
  EXPECT_EQ(third->filename(), "opencode.json.lumox-20250314-093005-3.bak");
}

TEST(MakeBackup, EachCandidateTakesAFreshStamp) {
  FakeSystem sys;
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-20250314-093005.bak", "taken");
  sys.env.clock = utc(2025, 3, 14, 9, 30, 5, 999999999);
  // The first reading gives 093005, whose name is taken. The second gives 093006, and the counter
  // still moves on to 2 although the plain name for that second is free: stamp and counter do not
  // depend on each other.
  sys.env.step = WallTime::duration(1);  // one tick: the next reading is in the next second
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, "x");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "opencode.json.lumox-20250314-093006-2.bak");
}

TEST(MakeBackup, ClockBefore1970) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  // A clock set before 1970 does not stop the backup; it just gets the earliest stamp.
  sys.env.clock = utc(1960, 5, 5, 5, 5, 5);
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, "x");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "opencode.json.lumox-19700101-000000.bak");
}

TEST(MakeBackup, DirectoriesAndLiveLinksAreTakenDanglingLinksAreFree) {
  const std::string first =
      testing::native_text(kConfigDir + "/opencode.json.lumox-20250314-093005.bak");
  const std::string second =
      testing::native_text(kConfigDir + "/opencode.json.lumox-20250314-093005-2.bak");
  const std::string third =
      testing::native_text(kConfigDir + "/opencode.json.lumox-20250314-093005-3.bak");
  FakeSystem sys;
  // The first candidate is a directory, the second a link to an existing file, and the third a
  // link to nothing. The first two are passed over, and the third name is used.
  sys.fs.add_dir(first);
  sys.fs.add_file(kConfigDir + "/target", "t");
  sys.fs.add_link(second, "target");
  sys.fs.add_link(third, "nowhere");
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, "x");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->string(), third);
  // The rename replaced the link itself; nothing was written through it.
  EXPECT_EQ(sys.fs.bytes(third), "x");
  // Writing through the link would have created "nowhere", and writing through the second one
  // would have changed "target".
  EXPECT_EQ(sys.fs.entry(kConfigDir + "/nowhere"), nullptr);
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/target"), "t");
}

TEST(MakeBackup, ANameTakenMeanwhileIsNeverReplaced) {
  // Another writer lands its backup under the first free name while this one
  // writes its temporary file: this backup moves on to the next candidate.
  const std::string first = kConfigDir + "/opencode.json.lumox-20250314-093005.bak";
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  // The hook runs when the temporary file is created, which is after the name was found free and
  // before the rename. The filter goes by the leading dot of the temporary name, so the hook is
  // tied to that file.
  sys.fs.before(
      Op::kCreate, [&](const std::filesystem::path&) { sys.fs.add_file(first, "theirs"); },
      FakeFileSystem::name_starts_with(".opencode.json.lumox-"), 1);
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, "ours");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->filename(), "opencode.json.lumox-20250314-093005-2.bak");
  EXPECT_EQ(sys.fs.bytes(first), "theirs");
  // Both backups survive with their own content: the rename must refuse a name that is in use, as
  // the earlier look at it no longer holds.
  EXPECT_EQ(sys.fs.bytes(*p), "ours");
  EXPECT_EQ(sys.fs.names(kConfigDir).size(), 2u);  // no temporary file left
}

TEST(MakeBackup, FailureLeavesNoBackup) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  // The bytes are written but cannot be synced. The error names the backup that was to be made,
  // and neither it nor the temporary file stays behind.
  sys.fs.fail(Op::kSync, std::errc::io_error);
  Result<std::filesystem::path> p = make_backup(sys.ctx, kConfigFile, "x");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), step_failed(kWrite,
                                   testing::native_text(kConfigDir +
                                                        "/opencode.json.lumox-20250314-093005.bak"),
                                   "Input/output error"));
  EXPECT_TRUE(sys.fs.names(kConfigDir).empty());

  FakeSystem unmoved;
  unmoved.fs.add_dir(kConfigDir);
  // Here the failure comes at the last step, when the temporary file is complete. It has to be
  // removed all the same.
  unmoved.fs.fail(Op::kRenameNoReplace, std::errc::read_only_file_system);
  p = make_backup(unmoved.ctx, kConfigFile, "x");
  ASSERT_FALSE(p);
  // A read-only folder is named, not the backup that was to be made there.
  EXPECT_EQ(p.error(), "没有写入，原来的文件都没有改动：" + kConfigDir +
                           " 在只读的位置，写不进去，请去掉只读或换一个可写的位置后再试"
                           "（Read-only file system）");
  EXPECT_TRUE(unmoved.fs.names(kConfigDir).empty());
}

TEST(PruneBackups, KeepsTheFiveNewestOfTheFamilyOnly) {
  FakeSystem sys;
  // Gives each entry its own second, so that the order by age is clear: a 7, c 6, e 5, f 4 and g 3
  // stay, d 2 and b 1 go. The link e counts like a file although its target does not exist.
  const auto t = [](int s) { return utc(2025, 1, 1, 0, 0, s); };
  // Names deliberately out of time order: the entries' times decide.
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-a.bak", "", t(7));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-b.bak", "", t(1));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-c.bak", "", t(6));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-d.bak", "", t(2));
  sys.fs.add_link(kConfigDir + "/opencode.json.lumox-e.bak", "nowhere", t(5));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-f.bak", "", t(4));
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-g.bak", "", t(3));
  std::vector<std::string> others{"opencode.json", "opencode.json.lumox-notes.txt",
                                  "opencode.json.bak", ".opencode.json.lumox-1-2.tmp",
                                  "other.json.lumox-x.bak"};
#ifndef _WIN32  // Windows names are UTF-16: no invalid bytes
  others.push_back("opencode.json.lumox-\xFF.bak");
#endif
  // Time 0 makes these the oldest entries of the folder. If pruning looked at age without checking
  // the family, they would be the first to go.
  for (const std::string& other : others) sys.fs.add_file(kConfigDir + "/" + other, "", t(0));
  prune_backups(sys.ctx, kConfigFile);
  std::vector<std::string> expected = others;
  for (const char* kept :
       {"opencode.json.lumox-a.bak", "opencode.json.lumox-c.bak", "opencode.json.lumox-e.bak",
        "opencode.json.lumox-f.bak", "opencode.json.lumox-g.bak"}) {
    expected.push_back(kept);
  }
  // names() is compared as a list, so the expected names have to be in sorted order too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sys.fs.names(kConfigDir), expected);
}

TEST(PruneBackups, EqualTimesGoInPathOrder) {
  FakeSystem sys;
  // With equal times the names that sort first are treated as the oldest. Capitals come before
  // small letters, so the order is B, a, b, c, x, y, z; the first two of the seven go and the last
  // five stay.
  for (const char* n : {"z", "b", "y", "a", "c", "x", "B"}) {
    sys.fs.add_file(kConfigDir + "/opencode.json.lumox-" + n + ".bak", "", utc(2025, 1, 1));
  }
  prune_backups(sys.ctx, kConfigFile);
  EXPECT_EQ(sys.fs.names(kConfigDir),
            (std::vector<std::string>{"opencode.json.lumox-b.bak", "opencode.json.lumox-c.bak",
                                      "opencode.json.lumox-x.bak", "opencode.json.lumox-y.bak",
                                      "opencode.json.lumox-z.bak"}));
}

TEST(PruneBackups, FailuresAreIgnoredAndStillCount) {
  FakeSystem sys;
  for (int i = 0; i < 8; ++i) {
    sys.fs.add_file(kConfigDir + "/opencode.json.lumox-" + std::to_string(i) + ".bak", "",
                    utc(2025, 1, 1, 0, 0, i));
  }
  // Eight backups are three too many, so 0, 1 and 2 are due. The failure on 0 must neither stop
  // the deletion of 1 and 2 nor cost 3 its place.
  sys.fs.fail(Op::kRemove, std::errc::permission_denied,
              FakeFileSystem::at(kConfigDir + "/opencode.json.lumox-0.bak"));
  prune_backups(sys.ctx, kConfigFile);
  // 0 could not be deleted but counts as removed: 1 and 2 go, 3..7 stay.
  EXPECT_EQ(sys.fs.names(kConfigDir).size(), 6u);
  // Checks that the file is there, not what it holds: these backups were added empty.
  EXPECT_TRUE(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-0.bak"));
  EXPECT_FALSE(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-2.bak"));
  EXPECT_TRUE(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-3.bak"));

  FakeSystem unlisted;
  unlisted.fs.add_file(kConfigDir + "/opencode.json.lumox-0.bak", "");
  // A folder that cannot be listed is left as it is. prune_backups returns nothing, so a caller
  // does not learn of the failure.
  unlisted.fs.fail(Op::kList, std::errc::permission_denied);
  prune_backups(unlisted.ctx, kConfigFile);  // nothing to see, nothing thrown
  // A bare file name without a folder in front must be bearable too, and must not lead to a
  // deletion.
  prune_backups(unlisted.ctx, "opencode.json");
  EXPECT_EQ(unlisted.fs.mutations, 0);
}

}  // namespace
}  // namespace keyloom::opencode
