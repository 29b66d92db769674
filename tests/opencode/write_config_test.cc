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
#include "opencode/template.h"
#include "test_keys.h"

namespace keyloom::opencode {
namespace {

using keyloom::WallTime;
using testing::FakeFileSystem;
using testing::FakeSystem;
using testing::kConfigDir;
using testing::kConfigFile;
using testing::key;
using testing::native_text;
using testing::utc;

const std::string kDotfile = native_text("/home/ann/dotfiles/opencode.json");

Result<ApplyResult> apply(FakeSystem& sys, const std::string& k = "gemini01") {
  return apply_config(sys.ctx, {{"gemini", key(k)}});
}

std::vector<std::string> with_suffix(const FakeSystem& sys, const std::string& dir,
                                     const std::string& suffix) {
  std::vector<std::string> out;
  for (const std::string& n : sys.fs.names(dir)) {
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
    sys.fs.add_dir(native_text("/home/ann/dotfiles"));
    if (c.target_exists) sys.fs.add_file(kDotfile, "{\"old\": true}\n");
    sys.fs.add_link(kConfigFile, c.link_target);
    Result<ApplyResult> r = apply(sys);
    ASSERT_TRUE(r) << c.name << ": " << r.error();
    ASSERT_NE(sys.fs.entry(kConfigFile), nullptr) << c.name;
    EXPECT_EQ(sys.fs.entry(kConfigFile)->kind, FakeFileSystem::Entry::Kind::kLink) << c.name;
    EXPECT_EQ(sys.fs.entry(kConfigFile)->target, c.link_target) << c.name;
    EXPECT_NE(sys.fs.bytes(kDotfile).value_or("").find(key("gemini01")), std::string::npos)
        << c.name;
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

TEST(WriteThroughLinks, AHardLinkedFileIsReplacedUnderThisNameWithANotice) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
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
  for (const bool swap_supported : {true, false}) {
    SCOPED_TRACE(swap_supported ? "atomic swap" : "identity re-check");
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, "{\"theme\": \"before\"}\n");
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

TEST(WriteBesideAnEditor, AFileThatKeepsChangingIsNotReplaced) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{}\n");
  sys.fs.fail(FakeFileSystem::Op::kExchange, std::errc::not_supported);
  int saves = 0;
  sys.fs.before(
      FakeFileSystem::Op::kCreate,
      [&](const std::filesystem::path&) {
        sys.fs.add_file(kConfigFile, "{\"save\": " + std::to_string(++saves) + "}\n");
      },
      FakeFileSystem::name_starts_with(".opencode.json.lumox-4242"));
  Result<ApplyResult> r = apply(sys);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("一直在被别的程序改写"), std::string::npos) << r.error();
  EXPECT_EQ(sys.fs.bytes(kConfigFile), "{\"save\": " + std::to_string(saves) + "}\n");
  EXPECT_EQ(saves, kWriteAttempts);
}

TEST(StrayTemporaries, ASuccessfulWriteRemovesThoseWhoseWriterIsGone) {
  FakeSystem sys;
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
  for (const Case& c : cases) sys.fs.add_file(kConfigDir + "/" + c.name, key("full"), c.mtime);
  ASSERT_TRUE(apply(sys));
  const std::vector<std::string> names = sys.fs.names(kConfigDir);
  for (const Case& c : cases) {
    EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.removed ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace keyloom::opencode
