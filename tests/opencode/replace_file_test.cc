/*
 * Tests how replace_file puts new bytes at a path by way of a temporary file beside it, and how
 * temporary_name builds that file's name. Replacements run on an in-memory FakeSystem: a test lays
 * out entries, may arm a failure for an operation, calls replace_file, then looks at the result,
 * the target's bytes or the folder's names. The rule held throughout is that a failed replacement
 * leaves the old entry as it was.
 */
#include "opencode/replace_file.h"

#include <gtest/gtest.h>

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

// 4242 is the process id and 517003200 the nanoseconds within the current second. The temporary
// shares the target's folder, so the last step is a rename inside one folder.
const std::string kTemp =
    testing::native_text("/home/ann/.config/opencode/.opencode.json.lumox-4242-517003200.tmp");

TEST(TemporaryName, Format) {
  EXPECT_EQ(temporary_name(kConfigFile, 4242, utc(2025, 3, 14, 9, 30, 5, 517003200)),
            ".opencode.json.lumox-4242-517003200.tmp");
  // The clock counts 100 ns ticks.
  EXPECT_EQ(temporary_name("x.json", 1, utc(2025, 3, 14, 9, 30, 5, 999999999)),
            ".x.json.lumox-1-999999900.tmp");
  // The year 2300 is past the range of a signed 64-bit nanosecond count since 1970, so the
  // fraction must not depend on one.
  EXPECT_EQ(temporary_name("/d/x", 7, utc(2300, 1, 1, 0, 0, 0, 123456700)),
            ".x.lumox-7-123456700.tmp");
  EXPECT_EQ(temporary_name("/d/x", 7, utc(2025, 3, 14)), ".x.lumox-7-0.tmp");
  // A time before 1970 gives 0, although the same 500 ns fraction gives 500 for a date in 2025.
  EXPECT_EQ(temporary_name("/d/x", 7, utc(1969, 12, 31, 23, 59, 59, 500)), ".x.lumox-7-0.tmp");
#ifndef _WIN32  // Windows names are UTF-16: no invalid bytes
  EXPECT_EQ(temporary_name("/d/\xFF", 7, utc(2025, 3, 14, 0, 0, 0, 500)), ".file.lumox-7-500.tmp");
#endif
  // A path that ends in a separator has no file name, so "file" stands in for it.
  EXPECT_EQ(temporary_name("/d/", 7, utc(2025, 3, 14, 0, 0, 0, 500)), ".file.lumox-7-500.tmp");
}

TEST(ReplaceFile, WritesTheBytesAndLeavesNoTemporary) {
  for (bool existed : {false, true}) {
    FakeSystem sys;
    if (existed) sys.fs.add_file(kConfigFile, "old");
    sys.fs.add_dir(kConfigDir);
    // The explicit length of 10 keeps the NUL and what follows; a plain literal would stop after
    // "new".
    const std::string bytes("new\0bytes\n", 10);
    ASSERT_TRUE(replace_file(sys.ctx, kConfigFile, bytes));
    EXPECT_EQ(sys.fs.bytes(kConfigFile), bytes);
    EXPECT_EQ(sys.fs.names(kConfigDir), std::vector<std::string>{"opencode.json"});
  }
}

TEST(ReplaceFile, AnyFailingStepLeavesTheOldFileAndNoTemporary) {
  const std::string failed = std::string("写入 ") + kConfigFile + " 失败：";
  const std::string unchanged = std::string("没有写入，原来的文件都没有改动：") + kConfigDir;
  struct Case {
    Op op;
    std::errc ec;
    std::string message;
  };
  // A full disk and a read-only place get messages of their own that name the folder; the other
  // errors share the form that names the file. A temporary name already taken is reported too.
  const Case cases[] = {
      {Op::kCreate, std::errc::permission_denied, failed + "Permission denied"},
      {Op::kCreate, std::errc::file_exists, failed + "File exists"},
      {Op::kWrite, std::errc::no_space_on_device,
       unchanged + " 所在的磁盘满了，请腾出一些空间后再试（No space left on device）"},
      {Op::kSync, std::errc::io_error, failed + "Input/output error"},
      {Op::kClose, std::errc::io_error, failed + "Input/output error"},
      {Op::kRename, std::errc::read_only_file_system,
       unchanged +
           " 在只读的位置，写不进去，请去掉只读或换一个可写的位置后再试（Read-only file system）"},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, "old bytes");
    sys.fs.fail(c.op, c.ec);
    Status s = replace_file(sys.ctx, kConfigFile, "new bytes");
    EXPECT_FALSE(s) << c.message;
    // Only a failed Status has an error to read, and going on lets the remaining cases run.
    if (s) continue;
    EXPECT_EQ(s.error(), c.message);
    EXPECT_EQ(sys.fs.bytes(kConfigFile), "old bytes");
    EXPECT_EQ(sys.fs.names(kConfigDir), std::vector<std::string>{"opencode.json"}) << c.message;
  }
}

TEST(ReplaceFile, FailingDeletionOfTheTemporaryKeepsTheWriteMessage) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "old");
  sys.fs.fail(Op::kWrite, std::errc::io_error);
  // With removal failing as well, the temporary may stay behind, so the folder's names are not
  // checked; the first error must not be replaced by the one from the cleanup.
  sys.fs.fail(Op::kRemove, std::errc::permission_denied);
  Status s = replace_file(sys.ctx, kConfigFile, "new");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), std::string("写入 ") + kConfigFile + " 失败：Input/output error");
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "old");
}

TEST(ReplaceFile, MissingDirectory) {
  FakeSystem sys;
  Status s = replace_file(sys.ctx, kConfigFile, "new");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), step_failed(kWrite, kConfigFile, "No such file or directory"));
  // No entry appears, so replace_file does not create the missing folder itself.
  EXPECT_TRUE(sys.fs.entries.empty());
}

TEST(ReplaceFile, TargetIsADirectory) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigFile);
  Status s = replace_file(sys.ctx, kConfigFile, "new");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), step_failed(kWrite, kConfigFile, "Is a directory"));
  EXPECT_EQ(sys.fs.names(kConfigDir), std::vector<std::string>{"opencode.json"});
}

TEST(ReplaceFile, TemporaryNameUsesPidAndSubSecondTime) {
  FakeSystem sys;
  sys.fs.add_dir(kConfigDir);
  sys.fs.fail(Op::kRename, std::errc::io_error);
  std::vector<std::string> created;
  // The predicate serves as a recorder: it notes the path of each create and returns false.
  // Exactly one name is expected, even though the rename fails afterwards.
  sys.fs.fail(Op::kCreate, std::errc::io_error, [&](const std::filesystem::path& p) {
    created.push_back(p.string());
    return false;
  });
  (void)replace_file(sys.ctx, kConfigFile, "x");
  EXPECT_EQ(created, std::vector<std::string>{kTemp});
}

}  // namespace
}  // namespace keyloom::opencode
