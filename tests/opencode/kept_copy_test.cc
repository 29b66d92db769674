/*
 * Checks when a configuration file counts as the user's own, which of its members a write leaves
 * behind, and how such a file is saved under a `.kept` name before it is replaced. The text checks
 * pass byte strings, mostly built by keyloom_file, straight to holds_own_settings and
 * members_not_carried. The others run apply_config, restore_backup and list_backups on a
 * FakeSystem and compare its files byte for byte. New file names there carry the fake clock's
 * time, 2025-03-14 09:30:05 until a test moves it.
 */
#include "opencode/kept_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"
#include "opencode/restore_backup.h"
#include "opencode/template.h"
#include "test_keys.h"

namespace keyloom::opencode {
namespace {

using testing::FakeSystem;
using testing::kConfigDir;
using testing::kConfigFile;
using testing::key;
using testing::utc;

// What Keyloom writes, changed by `edit`.
std::string keyloom_file(const std::function<void(Document&)>& edit = {}) {
  // The Gemini key is set before `edit` runs, so an edit sees a filled-in document and has the
  // last word. The result of lookup is dereferenced unchecked, so the pointer must name a member
  // that the template has.
  Document doc = builtin_template();
  *lookup(doc, api_key_pointer("lumox-gemini")) = key("gemini01");
  // A default std::function tests false, so keyloom_file() without an argument gives the plain
  // file.
  if (edit) edit(doc);
  return serialize(doc);
}

// The three apiKey values and the model may differ freely as long as they are strings. A further
// member, a missing one or another order makes the file the user's own, and so does text that is
// not strict JSON, unless it is blank. A leading byte-order mark, CR LF line ends and an extra
// line feed at the end do not count.
TEST(KeptCopy, WhatCountsAsTheUsersOwn) {
  struct Case {
    std::string what;
    std::string bytes;
    // True when a write would lose something of the user's, so that the file has to be kept.
    bool own;
  };
  const Case cases[] = {
      {"Keyloom's file", keyloom_file(), false},
      {"any keys and any model", keyloom_file([](Document& d) {
         *lookup(d, api_key_pointer("lumox-claude")) = "whatever the user pasted";
         d["model"] = "lumox-claude/claude-x";
       }),
       false},
      {"blank", " \n", false},
      {"another member", keyloom_file([](Document& d) { d["theme"] = "dark"; }), true},
      {"another provider",
       keyloom_file([](Document& d) { d["provider"]["myrelay"] = Document::object(); }), true},
      {"another relay address", keyloom_file([](Document& d) {
         *lookup(d, "/provider/lumox-openai/options/baseURL") = "https://old.example/v1";
       }),
       true},
      {"a model of the user's own", keyloom_file([](Document& d) {
         (*lookup(d, "/provider/lumox-openai/models"))["mine"] = {{"name", "Mine"}};
       }),
       true},
      {"a key that is not text",
       keyloom_file([](Document& d) { *lookup(d, api_key_pointer("lumox-openai")) = 1; }), true},
      {"a key member removed", keyloom_file([](Document& d) {
         // Takes the whole member out. Another string as its value would still pass for Keyloom's
         // file; a missing member does not.
         lookup(d, "/provider/lumox-claude/options")->erase("apiKey");
       }),
       true},
      {"no model", keyloom_file([](Document& d) { d.erase("model"); }), true},
      {"a model that is not text", keyloom_file([](Document& d) { d["model"] = nullptr; }), true},
      {"members in another order", keyloom_file([](Document& d) {
         // The value is copied before erase destroys it, then put first in a new document. Members
         // and values stay the same and only their order differs, which is enough to make the file
         // the user's own.
         Document m = d["model"];
         d.erase("model");
         Document reordered = {{"model", m}};
         for (auto it = d.begin(); it != d.end(); ++it) reordered[it.key()] = it.value();
         d = reordered;
       }),
       true},
      {"keys with quotes and backslashes", keyloom_file([](Document& d) {
         *lookup(d, api_key_pointer("lumox-openai")) = "a\\\"b\\";
         *lookup(d, api_key_pointer("lumox-claude")) = "\\";
       }),
       false},
      {"a blank line at the end", keyloom_file() + "\n", false},
      // Saved again by Notepad or PowerShell 5: a byte-order mark and CR LF line ends.
      {"a byte-order mark", "\xEF\xBB\xBF" + keyloom_file(), false},
      {"a byte-order mark and CR LF",
       [] {
         // Puts a CR before each LF, so "{\n" becomes "{\r\n". Key and model values are untouched,
         // because JSON writes a line feed inside a string as an escape.
         std::string crlf;
         for (char c : "\xEF\xBB\xBF" + keyloom_file()) {
           if (c == '\n') crlf += '\r';
           crlf += c;
         }
         return crlf;
       }(),
       false},
      {"a byte-order mark before other members",
       "\xEF\xBB\xBF" + keyloom_file([](Document& d) { d["theme"] = "dark"; }), true},
      {"a key with a raw control character",
       [] {
         // The search token includes the quotes, so the whole string literal is swapped. JSON
         // wants control characters below 0x20 escaped inside a string, so the result is not valid
         // JSON although its layout is Keyloom's.
         std::string bytes = keyloom_file();
         const std::string token = "\"" + key("gemini01") + "\"";
         return bytes.replace(bytes.find(token), token.size(), "\"a\x01b\"");
       }(),
       true},
      {"a key that is not closed", keyloom_file().substr(0, keyloom_file().find(key("gemini01"))),
       true},
      {"comments", "// mine\n" + keyloom_file(), true},
      {"not JSON", "hello", true},
      {"a JSON array", "[]", true},
  };
  // The answer must not depend on which keys and model the caller's own
  // document holds: the bare template, or one built for other keys.
  Document other_build = builtin_template();
  *lookup(other_build, api_key_pointer("lumox-openai")) = key("openai99");
  *lookup(other_build, api_key_pointer("lumox-gemini")) = key("gemini77");
  other_build["model"] = "lumox-openai/gpt-6.3-astra";
  const Document builds[] = {builtin_template(), other_build};
  for (const Document& doc : builds) {
    // BuiltConfig pairs a document with its serialized text, so both have to come from the same
    // `doc`.
    const std::string text = serialize(doc);
    for (const Case& c : cases) {
      EXPECT_EQ(holds_own_settings(c.bytes, BuiltConfig{doc, text}), c.own)
          << c.what << " (built model " << doc["model"] << ")";
    }
  }
}

// Keyloom's own files are told from their text alone by the four values a
// write changes: the template must name each of them exactly once.
TEST(KeptCopy, TheTemplateNamesEachChangingValueOnce) {
  const std::string& text = template_text();
  const auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
      ++n;
    return n;
  };
  // Three keys and one model make the four values. The needles end in a colon and a space, so
  // "models" does not match the second one: its quote comes after the s. A template that gained a
  // nested "model" member would count 2 and fail here.
  EXPECT_EQ(count("\"apiKey\": "), 3u);
  EXPECT_EQ(count("\"model\": "), 1u);
}

// Lost members are named by dotted path: top-level ones first, then providers, then models inside
// a provider that both files have.
TEST(KeptCopy, MembersNotCarriedOver) {
  const std::string new_bytes = keyloom_file();
  const std::string old_bytes = keyloom_file([](Document& d) {
    // A provider missing from the new file is named once, as provider.myrelay; its npm member gets
    // no entry of its own.
    d["provider"]["myrelay"] = {{"npm", "x"}};
    (*lookup(d, "/provider/lumox-openai/models"))["mine"] = {{"name", "Mine"}};
    d["mcp"] = {{"server", {{"type", "local"}}}};
    d["theme"] = "dark";
  });
  EXPECT_EQ(members_not_carried(old_bytes, new_bytes),
            (std::vector<std::string>{"mcp", "theme", "provider.myrelay",
                                      "provider.lumox-openai.models.mine"}));
  // Read as OpenCode reads it.
  EXPECT_EQ(members_not_carried("{\"theme\": \"dark\", // mine\n}", new_bytes),
            std::vector<std::string>{"theme"});
  // Text that cannot be read, or whose root is not an object, has no members to name, so the list
  // is empty rather than an error.
  EXPECT_TRUE(members_not_carried("not json", new_bytes).empty());
  EXPECT_TRUE(members_not_carried("[1]", new_bytes).empty());
  // Forty members, m100 to m139. The loop leaves a comma at the end, which the closing brace
  // overwrites to make the text valid. The list stops after 30 names and adds an ellipsis as entry
  // 31.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"m" + std::to_string(100 + i) + "\": 1,";
  many.back() = '}';
  const std::vector<std::string> capped = members_not_carried(many, new_bytes);
  ASSERT_EQ(capped.size(), 31u);
  EXPECT_EQ(capped.front(), "m100");
  EXPECT_EQ(capped.back(), "…");
}

TEST(KeptCopy, ApplyKeepsTheUsersFileOutsideTheRotation) {
  FakeSystem sys;
  const std::string own = keyloom_file([](Document& d) { d["mcp"] = Document::object(); });
  sys.fs.add_file(kConfigFile, own);
  Result<ApplyResult> r = apply_config(sys.ctx, {{"claude", key("claude01")}});
  ASSERT_TRUE(r) << r.error();
  // The file's name, then .lumox-, the time of the write, and .kept in place of .bak.
  const std::string kept = "opencode.json.lumox-20250314-093005.kept";
  EXPECT_EQ(r->kept_copy, testing::native_text("~/.config/opencode/") + kept);
  EXPECT_EQ(r->not_carried, std::vector<std::string>{"mcp"});
  // The same bytes are stored twice, as the kept copy and as an ordinary backup; the rotation may
  // later delete the second.
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + kept), own);
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + *r->backup), own);
  EXPECT_EQ(to_json(*r).at("notCarried"), Document::parse(R"(["mcp"])"));
  EXPECT_EQ(to_json(*r).at("keptCopy"), testing::native_text("~/.config/opencode/") + kept);

  // Seven more writes: the rotation keeps five backups; the kept copy stays.
  for (int i = 0; i < 7; ++i) {
    // Moving the clock a second per write gives each backup a name and an age of its own; the file
    // system's clock follows so that file times agree with the names.
    sys.env.clock = utc(2025, 3, 15, 0, 0, i);
    sys.fs.clock = sys.env.clock;
    r = apply_config(sys.ctx, {{"claude", key("claude0" + std::to_string(i))}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->kept_copy);  // Keyloom's own file was replaced
    EXPECT_TRUE(r->not_carried.empty());
  }
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/" + kept), own);
  Result<std::vector<BackupInfo>> list = list_backups(sys.ctx);
  ASSERT_TRUE(list);
  // Five backups and the kept copy. The list runs from newest to oldest, so the copy of 14 March
  // comes last, behind the backups of 15 March.
  ASSERT_EQ(list->size(), 6u);
  EXPECT_EQ(list->back().name, kept);  // the oldest
  EXPECT_TRUE(list->back().kept);
  EXPECT_FALSE(list->front().kept);

  // Restoring it works like a backup; writing over it again reuses the copy.
  Result<RestoreResult> restored = restore_backup(sys.ctx, kept);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(sys.fs.bytes(kConfigFile), own);
  // The file replaced by this restore was Keyloom's own, so there was nothing to keep.
  EXPECT_FALSE(restored->kept_copy);
  sys.env.clock = utc(2025, 3, 16);
  r = apply_config(sys.ctx, {{"claude", key("claude01")}});
  ASSERT_TRUE(r);
  // The clock now says 16 March, yet the name is still that of 14 March: a kept copy with the same
  // bytes exists, so no second one is made and the list stays at six.
  EXPECT_EQ(r->kept_copy, testing::native_text("~/.config/opencode/") + kept);
  EXPECT_EQ(list_backups(sys.ctx)->size(), 6u);
}

// The existing copy holds other bytes, so it can be neither reused nor replaced. The new copy
// takes the same time with -2 added.
TEST(KeptCopy, ANameTakenGetsTheCounterForm) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{\"theme\": \"a\"}");
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-20250314-093005.kept",
                  "{\"theme\": \"older\"}");
  Result<ApplyResult> r = apply_config(sys.ctx, {{"claude", key("claude01")}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kept_copy,
            testing::native_text("~/.config/opencode/opencode.json.lumox-20250314-093005-2.kept"));
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-20250314-093005.kept"),
            "{\"theme\": \"older\"}");
}

TEST(KeptCopy, ANameTakenMeanwhileIsNeverReplaced) {
  // Another writer keeps its copy under the same free name while this one
  // writes its temporary file: this copy moves on to the counter form.
  const std::string first = kConfigDir + "/opencode.json.lumox-20250314-093005.kept";
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, "{\"theme\": \"a\"}");
  // The hook runs as the temporary file is created. The temporary name already contains the chosen
  // final name, so the choice has been made by then, and the last step has to notice that the name
  // is now taken.
  sys.fs.before(
      testing::FakeFileSystem::Op::kCreate,
      [&](const std::filesystem::path&) { sys.fs.add_file(first, "{\"theme\": \"theirs\"}"); },
      testing::FakeFileSystem::name_starts_with(".opencode.json.lumox-20250314-093005.kept"), 1);
  Result<ApplyResult> r = apply_config(sys.ctx, {{"claude", key("claude01")}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kept_copy,
            testing::native_text("~/.config/opencode/opencode.json.lumox-20250314-093005-2.kept"));
  EXPECT_EQ(sys.fs.bytes(first), "{\"theme\": \"theirs\"}");
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-20250314-093005-2.kept"),
            "{\"theme\": \"a\"}");
}

// A restore replaces the current file just as a write does, so the same rule applies. Here
// kept_copy is the bare file name, while apply_config reports a display path with its directory.
TEST(KeptCopy, RestoringOverTheUsersOwnFileKeepsItToo) {
  FakeSystem sys;
  sys.fs.add_file(kConfigDir + "/opencode.json.lumox-20250101-000000.bak", keyloom_file());
  sys.fs.add_file(kConfigFile, "{\"theme\": \"mine\"}");
  Result<RestoreResult> r = restore_backup(sys.ctx, "opencode.json.lumox-20250101-000000.bak");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->kept_copy, "opencode.json.lumox-20250314-093005.kept");
  EXPECT_EQ(sys.fs.bytes(kConfigDir + "/opencode.json.lumox-20250314-093005.kept"),
            "{\"theme\": \"mine\"}");
}

// A name belongs to the family when it starts with the file's own name and .lumox- and ends in
// .kept. The part between is not checked as a time, so x is accepted.
TEST(KeptCopy, Family) {
  const std::filesystem::path file = kConfigFile;
  EXPECT_TRUE(is_kept_copy_of(file, "opencode.json.lumox-20250314-093005.kept"));
  EXPECT_TRUE(is_kept_copy_of(file, "opencode.json.lumox-x.kept"));
  EXPECT_FALSE(is_kept_copy_of(file, "opencode.json.lumox-20250314-093005.bak"));
  EXPECT_FALSE(is_kept_copy_of(file, "opencode.json.kept"));
  EXPECT_FALSE(is_kept_copy_of(file, "other.json.lumox-x.kept"));
}

}  // namespace
}  // namespace keyloom::opencode
