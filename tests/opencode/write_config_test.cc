// The configuration file replaced as the user manages it: through links,
// beside an editor saving at the same moment, and without stray temporaries.
#include "opencode/write_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/messages.h"
#include "fakes.h"
#include "opencode/engine.h"
#include "opencode/kept_copy.h"
#include "opencode/messages.h"
#include "opencode/template.h"
#include "test_keys.h"

namespace keyloom::opencode {
namespace {

using keyloom::WallTime;
using std::filesystem::path;
using testing::FakeFileSystem;
using testing::FakeSystem;
using testing::kConfigDir;
using testing::kConfigFile;
using testing::key;
using testing::native_text;
using testing::utc;

// The real file behind the links below, kept outside the configuration folder. From
// /home/ann/.config/opencode, "../../dotfiles" leads to the same place.
const std::string kDotfile = native_text("/home/ann/dotfiles/opencode.json");

// Runs the whole apply with a single gemini key; tests then look for that key to see which file
// received the new configuration.
Result<ApplyResult> apply(FakeSystem& sys, const std::string& k = "gemini01") {
  return apply_config(sys.ctx, {{"gemini", key(k)}});
}

std::vector<std::string> with_suffix(const FakeSystem& sys, const std::string& dir,
                                     const std::string& suffix) {
  std::vector<std::string> out;
  for (const std::string& n : sys.fs.names(dir)) {
    // The size check comes first because the subtraction is unsigned: a name shorter than the
    // suffix would wrap to a huge position and make compare throw.
    if (n.size() >= suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  }
  return out;
}

TEST(WriteThroughLinks, TheLinkStaysAndTheFileItNamesIsReplaced) {
  struct Case {
    const char* name;
    std::string link_target;  // as written in the link
    bool target_exists;
  };
  const Case cases[] = {
      {"relative link", native_text("../../dotfiles/opencode.json"), true},
      {"absolute link", kDotfile, true},
      {"dangling link", native_text("../../dotfiles/opencode.json"), false},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    // The folder exists in each case, so a dangling link lacks only its file, and the write can
    // create it.
    sys.fs.add_dir(native_text("/home/ann/dotfiles"));
    if (c.target_exists) sys.fs.add_file(kDotfile, "{\"old\": true}\n");
    sys.fs.add_link(kConfigFile, c.link_target);
    Result<ApplyResult> r = apply(sys);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    ASSERT_NE(sys.fs.entry(kConfigFile), nullptr) << c.name;
    EXPECT_EQ(sys.fs.entry(kConfigFile)->kind, FakeFileSystem::Entry::Kind::kLink) << c.name;
    // The link's text must be unchanged too: a relative link stays relative.
    EXPECT_EQ(sys.fs.entry(kConfigFile)->target, c.link_target) << c.name;
    // value_or turns a missing file into a failed search instead of reading an empty optional.
    EXPECT_NE(sys.fs.bytes(kDotfile).value_or("").find(key("gemini01")), std::string::npos)
        << c.name;
    // "Created" is about the file the link names; the link itself exists in all three cases.
    EXPECT_EQ(r->created, !c.target_exists) << c.name;
    ASSERT_EQ(r->notices.size(), 1u) << c.name;
    EXPECT_NE(r->notices[0].find(native_text("dotfiles/opencode.json") + " 的链接"),
              std::string::npos)
        << c.name << ": " << r->notices[0];
    // The backup where the user looks for it, beside the link; no temporaries anywhere.
    EXPECT_EQ(with_suffix(sys, kConfigDir, ".bak").size(), c.target_exists ? 1u : 0u) << c.name;
    EXPECT_EQ(sys.fs.names(native_text("/home/ann/dotfiles")),
              std::vector<std::string>{"opencode.json"})
        << c.name;
  }
}

TEST(WriteThroughLinks, ALoopIsRefusedAndNothingIsWritten) {
  FakeSystem sys;
  sys.fs.add_link(kConfigFile, "opencode.json.b");
  sys.fs.add_link(kConfigDir + "/opencode.json.b", "opencode.json");
  const int before = sys.fs.mutations;
  Result<ApplyResult> r = apply(sys);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind(step_failed(kRead, kConfigFile, ""), 0), 0u) << r.error();
  EXPECT_EQ(sys.fs.mutations, before + 1);  // the folder's creation only
  EXPECT_EQ(sys.fs.names(kConfigDir).size(), 2u);
}

// Run as root in another user's home (sudo keeps HOME), that user's link
// must not send the write to a file of the system; as that user, nobody
// else's link is followed either. Root's own links and the user's are.
TEST(WriteThroughLinks, OnlyTheUsersOwnAndRootsLinksAreFollowed) {
  const std::string kSystemFile = native_text("/etc/important.conf");
  const std::string kElsewhere = native_text("/srv/elsewhere");
  struct Case {
    const char* what;
    std::optional<std::uint32_t> euid;
    std::uint32_t link_owner;
    bool folder_link;  // the configuration folder is the link, not the file
    bool followed;
  };
  const Case cases[] = {
      {"root, the home's user's link", 0, testing::kFakeUser, false, false},
      {"root, the home's user's linked folder", 0, testing::kFakeUser, true, false},
      {"the user, another user's link", testing::kFakeUser, 1001, false, false},
      {"the user, another user's linked folder", testing::kFakeUser, 1001, true, false},
      {"the user, a link of their own", testing::kFakeUser, testing::kFakeUser, false, true},
      {"the user, root's link", testing::kFakeUser, 0, false, true},
      {"root, root's linked folder", 0, 0, true, true},
      {"no user ids (Windows)", std::nullopt, 1001, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem sys;
    sys.env.euid = c.euid;
    sys.fs.add_file(kSystemFile, "root's own\n");
    sys.fs.entries[kSystemFile].owner = 0;
    sys.fs.add_dir(kElsewhere);
    sys.fs.add_file(kElsewhere + native_text("/opencode.json"), "root's own\n");
    if (c.folder_link) {
      sys.fs.add_link(kConfigDir, kElsewhere);
      sys.fs.entries[kConfigDir].owner = c.link_owner;
    } else {
      sys.fs.add_dir(kConfigDir);
      sys.fs.add_link(kConfigFile, kSystemFile);
      sys.fs.entries[kConfigFile].owner = c.link_owner;
    }
    const std::string& target =
        c.folder_link ? kElsewhere + native_text("/opencode.json") : kSystemFile;
    const std::vector<std::string> names = sys.fs.names(c.folder_link ? kElsewhere : kConfigDir);
    Result<ApplyResult> r = apply(sys);
    if (c.followed) {
      EXPECT_TRUE(r) << r.error();
      // (The fake resolves links of files, not of folders on a path.)
      if (!c.folder_link) {
        EXPECT_NE(sys.fs.bytes(target), "root's own\n");
      }
      continue;
    }
    ASSERT_FALSE(r);
    const std::string link = c.folder_link ? kConfigDir : kConfigFile;
    EXPECT_EQ(r.error(), link + " 是别的用户（uid " + std::to_string(c.link_owner) +
                             "）建的链接，不是你（uid " + std::to_string(*c.euid) +
                             "）也不是 root 的：Keyloom 不跟随它，没有改动任何文件");
    EXPECT_EQ(sys.fs.bytes(target), "root's own\n");
    EXPECT_EQ(sys.fs.names(c.folder_link ? kElsewhere : kConfigDir), names);  // no .bak, no .kept
  }
}

// A FIFO or a device behind the link is never read, so no copy of it lands in
// a backup; where no file can be made beside the target (/proc), none does.
TEST(WriteThroughLinks, ALinkToWhatIsNoRegularFileCopiesNothing) {
  {
    FakeSystem sys;
    sys.fs.add_dir(kConfigDir);
    sys.fs.add_fifo(native_text("/run/pipe"));
    sys.fs.add_link(kConfigFile, native_text("/run/pipe"));
    Result<ApplyResult> r = apply(sys);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("读取 " + kConfigFile + " 失败：不是普通文件", 0), 0u) << r.error();
    EXPECT_EQ(sys.fs.names(kConfigDir), std::vector<std::string>{"opencode.json"});
  }
  {
    // Read like a file, but no file can be created beside it.
    FakeSystem sys;
    const std::string proc_environ = native_text("/proc/self/environ");
    sys.fs.add_dir(kConfigDir);
    sys.fs.add_file(proc_environ, "GITHUB_TOKEN=secret");
    sys.fs.add_link(kConfigFile, proc_environ);
    sys.fs.fail(FakeFileSystem::Op::kCreate, std::errc::no_such_file_or_directory,
                [](const path& p) { return p.parent_path() == native_text("/proc/self"); });
    Result<ApplyResult> r = apply(sys);
    ASSERT_FALSE(r);
    EXPECT_EQ(sys.fs.names(kConfigDir), std::vector<std::string>{"opencode.json"});
    EXPECT_EQ(sys.fs.names(native_text("/proc/self")), std::vector<std::string>{"environ"});
  }
}

TEST(WriteThroughLinks, AHardLinkedFileIsReplacedUnderThisNameWithANotice) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
  // Two links mean this name and one other, hence the 1 in the notice. A rename onto this name
  // gives it a new file, while the other name keeps the old content.
  sys.fs.entries[kConfigFile].links = 2;
  Result<ApplyResult> r = apply(sys);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->notices.size(), 1u);
  EXPECT_NE(r->notices[0].find("还有 1 个别的名字（硬链接）"), std::string::npos) << r->notices[0];
}

// An editor saving by rename (a new file onto the name) after apply read the
// file and before it renamed its own: the edit must end up somewhere.
TEST(WriteBesideAnEditor, TheEditorsSaveIsNeverLost) {
  const std::string kEdit = "{\"theme\": \"edited a moment ago\"}\n";
  // Both ways of replacing are covered: exchanging the two files in one step, and, where the file
  // system cannot do that, checking again that the target is still the file that was read.
  for (const bool swap_supported : {true, false}) {
    SCOPED_TRACE(swap_supported ? "atomic swap" : "identity re-check");
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, "{\"theme\": \"before\"}\n");
    // The hook set next has a limit of 1, so the editor saves once and a further attempt would
    // find the file at rest.
    if (!swap_supported) sys.fs.fail(FakeFileSystem::Op::kExchange, std::errc::not_supported);
    // Between the read and the rename: when the temporary file is created.
    sys.fs.before(
        FakeFileSystem::Op::kCreate,
        [&](const std::filesystem::path&) { sys.fs.add_file(kConfigFile, kEdit); },
        FakeFileSystem::name_starts_with(".opencode.json.lumox-"), 1);
    Result<ApplyResult> r = apply(sys);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(sys.fs.bytes(kConfigFile).value_or("").find(key("gemini01")), std::string::npos);
    bool found = false;
    for (const std::string& n : sys.fs.names(kConfigDir)) {
      // Searches every file for the exact bytes, since the name under which the edit survives
      // depends on the way of replacing.
      found = found || sys.fs.bytes(kConfigDir + "/" + n) == kEdit;
    }
    EXPECT_TRUE(found) << "the edit is in no file of the folder";
    if (swap_supported) {
      ASSERT_EQ(r->notices.size(), 1u);
      EXPECT_NE(r->notices[0].find("被别的程序改过"), std::string::npos) << r->notices[0];
      EXPECT_EQ(with_suffix(sys, kConfigDir, ".kept").size(), 2u);  // the old file's and the edit's
    }
  }
}

// The editor saves again on each attempt, so the check before the rename fails every time. Apply
// must give up after a fixed number of attempts and leave the editor's latest save in place.
TEST(WriteBesideAnEditor, AFileThatKeepsChangingIsNotReplaced) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
  sys.fs.fail(FakeFileSystem::Op::kExchange, std::errc::not_supported);
  int saves = 0;
  sys.fs.before(
      FakeFileSystem::Op::kCreate,
      [&](const std::filesystem::path&) {
        // The counter makes each save different, so the final content shows that the last one
        // survived.
        sys.fs.add_file(kConfigFile, "{\"save\": " + std::to_string(++saves) + "}\n");
      },
      FakeFileSystem::name_starts_with(".opencode.json.lumox-4242"));
  // The hook's prefix includes the pid, 4242, so it matches the temporary for the configuration
  // itself. A backup's temporary has a date there and does not add to the count.
  Result<ApplyResult> r = apply(sys);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("一直在被别的程序改写"), std::string::npos) << r.error();
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "{\"save\": " + std::to_string(saves) + "}\n");
  EXPECT_EQ(saves, kWriteAttempts);
}

TEST(WriteBesideAnEditor, KeptCopiesArePrunedToTheFiveNewestDistinct) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
  std::string edit;
  // Between the read and the rename of every write an editor saves: twelve
  // different edits, then the last one again.
  sys.fs.before(
      FakeFileSystem::Op::kCreate,
      [&](const std::filesystem::path&) { sys.fs.add_file(kConfigFile, edit); },
      FakeFileSystem::name_starts_with(".opencode.json.lumox-4242"));
  for (int i = 0; i < 13; ++i) {
    edit = "{\"theme\": \"edit " + std::to_string(std::min(i, 11)) + "\"}\n";
    sys.env.clock = utc(2025, 4, 1, 0, 0, i);
    sys.fs.clock = sys.env.clock;
    Result<ApplyResult> r =
        apply_config(sys.ctx, {{"gemini", key("gemini" + std::to_string(10 + i))}});
    ASSERT_TRUE(r) << r.error();
  }
  std::vector<std::string> kept;
  for (const std::string& n : with_suffix(sys, kConfigDir, ".kept"))
    kept.push_back(sys.fs.bytes(kConfigDir + "/" + n).value_or(""));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept.size(), kKeptCopiesKept);
  EXPECT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end()) << "a content kept twice";
  EXPECT_TRUE(std::find(kept.begin(), kept.end(), edit) != kept.end()) << "the newest edit is gone";
}

TEST(Backups, NoneIsMadeOfTheBytesTheNewestBackupHolds) {
  // Applies running at once all read the same old file: the first backs it up.
  FakeSystem sys;
  const std::string old = "{\"theme\": \"old\"}\n";
  for (int i = 0; i < 5; ++i) {
    sys.fs.add_file(kConfigDir + "/opencode.json.lumox-2025010" + std::to_string(i) + ".bak",
                    "{\"theme\": " + std::to_string(i) + "}\n", utc(2025, 1, 1 + i));
  }
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-20250110.bak", old, utc(2025, 1, 10));
  sys.fs.add_file(kConfigFile, old);
  Result<ApplyResult> r = apply(sys);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->backup, "opencode.json.lumox-20250110.bak");
  std::vector<std::string> contents;
  for (const std::string& n : with_suffix(sys, kConfigDir, ".bak"))
    contents.push_back(sys.fs.bytes(kConfigDir + "/" + n).value_or(""));
  EXPECT_EQ(contents.size(), 5u);  // the oldest went, as always
  std::sort(contents.begin(), contents.end());
  EXPECT_TRUE(std::adjacent_find(contents.begin(), contents.end()) == contents.end());

  // The same bytes in an older backup only: the newest holds others, so a new one is made.
  FakeSystem older;
  older.fs.add_file(kConfigDir + "/opencode.json.lumox-20250101.bak", old, utc(2025, 1, 1));
  older.fs.add_file(kConfigDir + "/opencode.json.lumox-20250102.bak", "{}\n", utc(2025, 1, 2));
  older.fs.add_file(kConfigFile, old);
  r = apply(older);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->backup, "opencode.json.lumox-20250314-093005.bak");
  EXPECT_EQ(older.fs.bytes(kConfigDir + "/" + *r->backup), old);

  // A failed write keeps the backup it found: it was there before.
  FakeSystem failing;
  failing.fs.add_file(kConfigDir + "/opencode.json.lumox-20250110.bak", old, utc(2025, 1, 10));
  failing.fs.add_file(kConfigFile, old);
  failing.fs.fail(FakeFileSystem::Op::kExchange, std::errc::io_error);
  failing.fs.fail(FakeFileSystem::Op::kRename, std::errc::io_error);
  ASSERT_FALSE(apply(failing));
  EXPECT_EQ(failing.fs.bytes(kConfigDir + "/opencode.json.lumox-20250110.bak"), old);
}

// A file holding one saved key, as another program writes it.
std::string saved_key(const std::string& provider, const std::string& k) {
  return "{\"provider\": {\"" + provider + "\": {\"options\": {\"apiKey\": \"" + k + "\"}}}}\n";
}

// The window writes only over the file its load_state read: a key saved
// meanwhile by the command line or an editor is never dropped unseen.
TEST(WriteOverWhatWasShown, AFileChangedSinceItWasShownIsNotWritten) {
  const std::string kShown = "{\"theme\": \"shown\"}\n";
  const std::string kSavedMeanwhile = saved_key("lumox-claude", key("claude01"));
  struct Case {
    const char* name;
    std::optional<std::string> at_load;   // nothing: no file
    std::optional<std::string> at_write;  // nothing: removed
    bool stale;
  };
  const Case cases[] = {
      {"unchanged", kShown, kShown, false},
      {"a key saved meanwhile", kShown, kSavedMeanwhile, true},
      {"one byte more", kShown, kShown + " ", true},
      {"created meanwhile", std::nullopt, kSavedMeanwhile, true},
      {"removed meanwhile", kShown, std::nullopt, true},
      {"still no file", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    if (c.at_load) sys.fs.add_file(kConfigFile, *c.at_load);
    Result<ConfigState> shown = load_state(sys.ctx);
    ASSERT_TRUE(shown) << shown.error();
    if (c.at_write) {
      sys.fs.add_file(kConfigFile, *c.at_write);
    } else if (c.at_load) {
      ASSERT_FALSE(sys.fs.remove(kConfigFile));
    }
    const std::vector<std::string> before = sys.fs.names(kConfigDir);
    Result<ApplyResult> r =
        apply_config(sys.ctx, {{"gemini", key("gemini01")}}, LayerScope::kUser, shown->fingerprint);
    if (!c.stale) {
      EXPECT_TRUE(r) << r.error();
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), file_changed_since_shown());
    EXPECT_EQ(sys.fs.bytes(kConfigFile), c.at_write);
    EXPECT_EQ(sys.fs.names(kConfigDir), before);  // no backup, no kept copy
  }
}

TEST(WriteOverWhatWasShown, EachWriteHandsOnWhatTheFileHoldsNow) {
  FakeSystem sys;
  Result<ConfigState> shown = load_state(sys.ctx);
  ASSERT_TRUE(shown);
  std::string seen = shown->fingerprint;
  for (const char* k : {"gemini01", "gemini02", "gemini02", "gemini03"}) {
    SCOPED_TRACE(k);
    Result<ApplyResult> r = apply_config(sys.ctx, {{"gemini", key(k)}}, LayerScope::kUser, seen);
    ASSERT_TRUE(r) << r.error();
    Result<ConfigState> now = load_state(sys.ctx);
    ASSERT_TRUE(now);
    EXPECT_EQ(r->fingerprint, now->fingerprint);
    seen = r->fingerprint;
  }
}

TEST(WriteOverWhatWasShown, AFileThatAlreadyHoldsTheNewBytesCountsAsWritten) {
  FakeSystem sys;
  Result<ConfigState> shown = load_state(sys.ctx);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(apply(sys));  // another window wrote the same keys
  Result<ApplyResult> r =
      apply_config(sys.ctx, {{"gemini", key("gemini01")}}, LayerScope::kUser, shown->fingerprint);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->unchanged);
}

// Where the system has no atomic swap, an editor's save between the read and
// the rename starts the write over; the second read no longer matches.
TEST(WriteOverWhatWasShown, ASaveDuringTheWriteIsCaughtAtTheNextRead) {
  const std::string kEdit = saved_key("lumox-openai", key("openai01"));
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
  Result<ConfigState> shown = load_state(sys.ctx);
  ASSERT_TRUE(shown);
  sys.fs.fail(FakeFileSystem::Op::kExchange, std::errc::not_supported);
  sys.fs.before(
      FakeFileSystem::Op::kCreate,
      [&](const std::filesystem::path&) { sys.fs.add_file(kConfigFile, kEdit); },
      FakeFileSystem::name_starts_with(".opencode.json.lumox-"), 1);
  Result<ApplyResult> r =
      apply_config(sys.ctx, {{"gemini", key("gemini01")}}, LayerScope::kUser, shown->fingerprint);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), file_changed_since_shown());
  EXPECT_EQ(sys.fs.bytes(kConfigFile), kEdit);
}

// A temporary goes when its name fits the pattern for this configuration file or its copies, and
// its writer is not running, has this process's own pid, or is too old to be still writing. The
// two files of pid 17 differ in age: the one an hour old is removed, the one a second old stays.
TEST(StrayTemporaries, ASuccessfulWriteRemovesThoseWhoseWriterIsGone) {
  FakeSystem sys;
  // Of the pids in the names below, only 17 is reported as running.
  sys.env.running = {17};
  const auto old = sys.env.clock - std::chrono::hours(1);
  const auto young = sys.env.clock - std::chrono::seconds(1);
  struct Case {
    std::string name;
    WallTime mtime;
    bool removed;
  };
  const Case cases[] = {
      {".opencode.json.lumox-19-5.tmp", young, true},    // pid 19 runs no more
      {".opencode.json.lumox-4242-5.tmp", young, true},  // this very pid: an earlier process's
      {".opencode.json.lumox-17-5.tmp", old, true},      // pid 17 runs, but no write takes an hour
      {".opencode.json.lumox-20250101-000000.bak.lumox-19-5.tmp", young, true},   // a backup's
      {".opencode.json.lumox-20250101-000000.kept.lumox-19-5.tmp", young, true},  // a kept copy's
      {".opencode.json.lumox-17-6.tmp", young, false},  // a Keyloom may still be writing it
      {".opencode.json.lumox-x-5.tmp", old, false},     // not the pattern
      {".opencode.json.lumox-19.tmp", old, false},
      {".other.json.lumox-19-5.tmp", old, false},    // another file's
      {"opencode.json.lumox-19-5.tmp", old, false},  // no leading dot
  };
  // The strays hold a key, as an interrupted write of the configuration would leave behind.
  for (const Case& c : cases) sys.fs.add_file(kConfigDir + "/" + c.name, key("full"), c.mtime);
  // The cleanup is part of a successful apply; no separate call is made for it.
  ASSERT_TRUE(apply(sys));
  const std::vector<std::string> names = sys.fs.names(kConfigDir);
  for (const Case& c : cases) {
    // Counting exact names also catches a file that was removed although it should have stayed.
    EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.removed ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace keyloom::opencode
