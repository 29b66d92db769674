/*
 * Checks what load_state reports about the configuration file on a fake system: whether it exists,
 * which saved keys it holds, whether it is strict JSON, and how to_json writes that out. Files are
 * mostly the built-in template with keys filled in by file_with_keys, stored under kConfigFile and
 * loaded through sys.ctx. A file that cannot be read or understood still gives a successful
 * result, just without keys; a missing home directory gives an error. The tests rely on a fixed
 * slot order: 0 is Gemini, 1 ChatGPT, 2 Claude.
 */
#include <gtest/gtest.h>

#include <string>

#include "fakes.h"
#include "opencode/document.h"
#include "opencode/engine.h"
#include "opencode/engine_json.h"
#include "opencode/messages.h"
#include "opencode/template.h"
#include "test_keys.h"

namespace keyloom::opencode {
namespace {

using testing::FakeFileSystem;
using testing::FakeSystem;
using testing::kConfigFile;
using testing::key;

// Fills in the Gemini and Claude keys and leaves the ChatGPT provider with the template's
// placeholder, so slot 1 has no saved key. Both pointers must exist in the template, since the
// result of lookup is dereferenced at once.
std::string file_with_keys(const std::string& gemini, const std::string& claude) {
  Document doc = builtin_template();
  *lookup(doc, api_key_pointer("lumox-gemini")) = gemini;
  *lookup(doc, api_key_pointer("lumox-claude")) = claude;
  return serialize(doc);
}

void expect_no_saved_keys(const ConfigState& s) {
  // Without this count an empty slot list would pass, as the loop would check nothing. A failing
  // ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(s.slots.size(), 3u);
  for (const SlotState& slot : s.slots) EXPECT_FALSE(slot.saved_key) << slot.id;
}

TEST(LoadState, NoFile) {
  FakeSystem sys;
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->path, kConfigFile);
  EXPECT_EQ(s->display_path, testing::native_text("~/.config/opencode/opencode.json"));
  EXPECT_FALSE(s->exists);
  expect_no_saved_keys(*s);
  EXPECT_EQ(s->slots[0].id, "gemini");
  EXPECT_EQ(s->slots[1].label, "ChatGPT");
  EXPECT_EQ(s->slots[0].models.size(), 8u);
  EXPECT_EQ(s->slots[1].models.size(), 9u);
  EXPECT_EQ(s->slots[2].models.size(), 2u);
  // Loading only reads: a missing file must not lead to a folder or a file being created.
  EXPECT_EQ(sys.fs.mutations, 0);
  EXPECT_TRUE(sys.fs.entries.empty());
}

TEST(LoadState, UnreadableFileCountsAsAbsent) {
  for (std::errc e : {std::errc::permission_denied, std::errc::io_error}) {
    FakeSystem sys;
    // The file holds two good keys, so their absence from the result comes from the failed read
    // and not from the content.
    sys.fs.add_file(kConfigFile, file_with_keys(key("gemini01"), key("claude01")));
    sys.fs.fail(FakeFileSystem::Op::kRead, e);
    Result<ConfigState> s = load_state(sys.ctx);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->exists);
    expect_no_saved_keys(*s);
  }
  // A directory or a FIFO under the file's name counts as no file. Opening a real FIFO for reading
  // can block until a writer turns up.
  for (const bool fifo : {false, true}) {
    FakeSystem sys;
    if (fifo) {
      sys.fs.add_fifo(kConfigFile);
    } else {
      sys.fs.add_dir(kConfigFile);
    }
    Result<ConfigState> s = load_state(sys.ctx);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->exists);
  }
}

TEST(LoadState, ContentThatIsNotAConfigurationGivesNoKeys) {
  std::string deep;
  // Balanced JSON, 100000 objects deep. A parser that calls itself for each level could run out of
  // stack here, but the load has to return normally.
  for (int i = 0; i < 100000; ++i) deep += "{\"provider\":";
  deep += "1";
  deep.append(100000, '}');
  std::string huge = file_with_keys(key("gemini01"), key("claude01"));
  // Position 1 is just behind the opening brace, so 50 MiB of padding become the first member of
  // the document.
  huge.insert(1, "\"padding\": \"" + std::string(50 * 1024 * 1024, 'x') + "\",");
  huge.back() = ',';  // trailing comma after the document: no longer JSON
  // No row may yield a key, even where a good one stands in the text: a leading comment, a stray
  // "x" or bytes behind a NUL cost the whole file its keys. The NUL is added as a string of length
  // 1, because a literal that begins with it would be taken as empty.
  const std::string inputs[] = {
      "",
      "[1, 2, 3]",
      "\"text\"",
      "// keys\n" + file_with_keys(key("gemini01"), key("claude01")),
      file_with_keys(key("gemini01"), key("claude01")) + "x",
      "{\"provider\": {\"lumox-gemini\": {\"options\": {\"apiKey\": \"" + key("gemini01") +
          "\xFF\"}}}}",
      file_with_keys(key("gemini01"), key("claude01")) + std::string(1, '\0') + "junk",
      deep,
      std::string(100000, '[') + std::string(100000, ']'),
      huge,
  };
  for (const std::string& bytes : inputs) {
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, bytes);
    Result<ConfigState> s = load_state(sys.ctx);
    // The text is cut to 40 bytes for the failure message, as one input is larger than 50 MiB.
    EXPECT_TRUE(s) << bytes.substr(0, 40);
    if (!s) continue;
    EXPECT_TRUE(s->exists) << bytes.substr(0, 40);
    expect_no_saved_keys(*s);
  }
}

TEST(LoadState, SaysWhenTheFileIsNotStrictJson) {
  const std::string file = file_with_keys(key("gemini01"), key("claude01"));
  std::string trailing_comma = file;
  // The last '}' closes the document, so the comma lands behind its last member, where strict JSON
  // does not allow one.
  trailing_comma.insert(trailing_comma.rfind('}'), ",");
  const std::pair<std::string, bool> cases[] = {
      {file, false},
      {"[1, 2, 3]", false},  // JSON, just not a configuration
      {"// keys\n" + file, true},
      {trailing_comma, true},
      {"", true},
      {"not json", true},
      // Notepad's byte-order mark is skipped; a second one, or one further on, is no JSON.
      {"\xEF\xBB\xBF" + file, false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + file, true},
      {" \xEF\xBB\xBF" + file, true},
  };
  for (const auto& [bytes, not_strict] : cases) {
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, bytes);
    Result<ConfigState> s = load_state(sys.ctx);
    EXPECT_TRUE(s) << bytes.substr(0, 40);
    if (!s) continue;
    EXPECT_EQ(s->not_strict_json, not_strict) << bytes.substr(0, 40);
  }
  // With no file there is nothing to complain about, so the flag stays false.
  FakeSystem none;
  EXPECT_FALSE(load_state(none.ctx)->not_strict_json);
}

TEST(LoadState, HandsOverTheDocumentAsOpenCodeReadsIt) {
  const std::string file = file_with_keys(key("gemini01"), key("claude01"));
  // 200 nested arrays are well-formed JSON and still not handed over, so depth is limited. The
  // file with a leading comment is handed over, although the same kind of file gives no saved
  // keys.
  std::string deep(200, '[');
  deep.append(200, ']');
  const std::pair<std::string, bool> cases[] = {
      {file, true}, {"// mine\n" + file, true}, {"not json", false}, {deep, false}};
  for (const auto& [bytes, handed] : cases) {
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, bytes);
    // Filled beforehand, so that the test notices when load_state leaves the argument untouched:
    // for "not json" it has to be emptied.
    std::optional<Document> as_read = Document::object();
    Result<ConfigState> s = load_state(sys.ctx, &as_read);
    EXPECT_TRUE(s) << bytes.substr(0, 20);
    if (!s) continue;
    EXPECT_EQ(as_read.has_value(), handed) << bytes.substr(0, 20);
    if (as_read.has_value() != handed) continue;
    if (handed) {
      EXPECT_EQ(*lookup(*as_read, api_key_pointer("lumox-gemini")), key("gemini01"));
    }
  }
}

TEST(LoadState, LargeValidFileIsRead) {
  std::string text = file_with_keys(key("gemini01"), key("claude01"));
  // The same padding as in the broken file further up. Here the JSON stays valid and the key is
  // found, so size alone is no reason to give up on a file.
  text.insert(1, "\"padding\": \"" + std::string(50 * 1024 * 1024, 'x') + "\",");
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, text);
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->slots[0].saved_key, key("gemini01"));
}

TEST(LoadState, SavedKeysOfAnEarlierWrite) {
  FakeSystem sys;
  // The blanks, line feed and tab around the Claude key are trimmed off before it is reported.
  sys.fs.add_file(kConfigFile, file_with_keys(key("gemini01"), " \n" + key("claude01") + "\t"));
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->exists);
  EXPECT_EQ(s->slots[0].saved_key, key("gemini01"));
  EXPECT_FALSE(s->slots[1].saved_key);  // still the placeholder
  EXPECT_EQ(s->slots[2].saved_key, key("claude01"));
  EXPECT_EQ(sys.fs.mutations, 0);
}

TEST(LoadState, SavedKeysOfAFileNotepadSavedAgain) {
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : file_with_keys(key("gemini01"), key("claude01"))) {
    // Puts a carriage return before each line feed. It is white space to JSON, and the byte-order
    // mark in front is skipped, so the file still counts as strict.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, crlf);
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->not_strict_json);
  EXPECT_EQ(s->slots[0].saved_key, key("gemini01"));
  EXPECT_EQ(s->slots[2].saved_key, key("claude01"));
}

TEST(LoadState, OnlyTextKeysUnderOwnProvidersCount) {
  FakeSystem sys;
  // Four values that must not show up as saved keys: a number, null, a text that breaks the key
  // rule, and a good key under a provider that has no slot.
  sys.fs.add_file(kConfigFile, R"({"provider": {
      "lumox-gemini": {"options": {"apiKey": 12345678}},
      "lumox-openai": {"options": {"apiKey": null}},
      "lumox-claude": {"options": {"apiKey": "not a key"}},
      "my-own": {"options": {"apiKey": ")" +
                                   key("mine0001") + R"("}}},
      "model": "my-own/x"})");
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->exists);
  expect_no_saved_keys(*s);
  EXPECT_EQ(s->slots[1].models.front(), "GPT-6.3 Astra");  // always from the template
}

// OpenCode would replace the reference with a local secret and send that:
// never offered as the saved key, and said why.
TEST(LoadState, AReferenceIsNoSavedKey) {
  const std::string cases[] = {key("{env:AWS_SECRET_ACCESS_KEY}"), key("{file:~/.ssh/id_rsa}")};
  for (const std::string& text : cases) {
    FakeSystem sys;
    sys.fs.add_file(kConfigFile, file_with_keys(text, key("claude01")));
    Result<ConfigState> s = load_state(sys.ctx);
    ASSERT_TRUE(s) << text;
    EXPECT_FALSE(s->slots[0].saved_key) << text;
    EXPECT_TRUE(s->slots[0].key_holds_reference) << text;
    // The reference costs its own slot the key, not the others: the Claude key from the same file
    // is still reported.
    EXPECT_EQ(s->slots[2].saved_key, key("claude01")) << text;
    EXPECT_FALSE(s->slots[2].key_holds_reference) << text;
    EXPECT_TRUE(to_json(*s).at("slots").at(0).at("savedKey").is_null()) << text;
  }
}

TEST(LoadState, NoHome) {
  FakeSystem sys;
  sys.env.home.reset();
  // The reason given by the environment has to reappear in the error text.
  sys.env.home_reason = "reason";
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), no_home("reason"));
}

TEST(LoadState, JsonRecord) {
  FakeSystem sys;
  sys.fs.add_file(kConfigFile, file_with_keys(key("gemini01"), "x"));
  Result<ConfigState> s = load_state(sys.ctx);
  ASSERT_TRUE(s);
  // ordered_json keeps its members in the order they were added, so the lists below fix the order
  // as well as the names. A new member has to be entered there too.
  const nlohmann::ordered_json j = to_json(*s);
  std::vector<std::string> members;
  for (const auto& [k, v] : j.items()) members.push_back(k);
  EXPECT_EQ(members,
            (std::vector<std::string>{"path", "displayPath", "exists", "slots", "notStrictJson"}));
  members.clear();
  for (const auto& [k, v] : j.at("slots").at(0).items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "label", "models", "savedKey"}));
  EXPECT_EQ(j.at("slots").at(0).at("savedKey"), key("gemini01"));
  // A slot without a saved key keeps the member and sets it to null.
  EXPECT_TRUE(j.at("slots").at(1).at("savedKey").is_null());
  EXPECT_EQ(j.at("slots").at(2).at("models"),
            nlohmann::ordered_json::parse(R"(["Claude Opus 5.5", "Claude Sonnet 5.5"])"));
  EXPECT_EQ(j.at("exists"), true);
  EXPECT_EQ(j.at("displayPath"), testing::native_text("~/.config/opencode/opencode.json"));
}

}  // namespace
}  // namespace keyloom::opencode
