/*
 * Checks which pasted texts check_key accepts as a key, what it says about those it turns down,
 * and how mask_key shortens a key for display. Accepted texts are built from the build's own
 * prefix through P, kValid and the helpers instead of spelling it out. KeyRule runs one table as
 * separately named tests of kind and text, while SaysWhatIsWrong loops over a second table of
 * exact messages.
 */
#include "opencode/key_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "config/build_settings.h"
#include "opencode/messages.h"

namespace keyloom::opencode {
namespace {

using Kind = KeyOutcome::Kind;

// `what` has two uses: gtest prints it for a failing case, and case_name turns it into the test's
// name. Two descriptions with the same words and different punctuation between them would give the
// same name, which gtest refuses.
struct KeyCase {
  const char* what;
  std::string text;
  Kind kind;
  std::string key;  // the accepted key, for Kind::kKey
};
// gtest shows a failing case by its description, not by its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// P has to stand before kValid, which is built from it: globals of one file are initialised in the
// order of their definition.
const std::string P(build::kKeyPrefix);
const std::string kValid = P + "abc123XYZ";

// The build's prefix with its first character changed: a text that looks
// like a key but lacks the prefix, whatever the prefix is.
std::string without_prefix(const std::string& rest) {
  std::string other = P;
  // The first character becomes 'z', or 'y' if it already was 'z', so it differs in either case.
  // The prefix must not be empty, as its first character is overwritten.
  other[0] = other[0] == 'z' ? 'y' : 'z';
  return other + rest;
}

// A key of exactly `bytes` bytes, prefix included.
std::string key_of_size(std::size_t bytes, char fill = 'x') {
  // `bytes` must be at least P.size(), because the subtraction is unsigned and would wrap round to
  // a huge length.
  return P + std::string(bytes - P.size(), fill);
}

// "blanks, tabs" -> "BlanksTabs": readable test names.
std::string case_name(const std::string& what) {
  // gtest wants parameter names made of letters, digits and underscores. Other characters are
  // dropped and raise the letter that follows: "U+3000 and U+2028 around" becomes
  // "U3000AndU2028Around".
  std::string out;
  bool up = true;
  for (char ch : what) {
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum) {
      up = true;
      continue;
    }
    out += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    up = false;
  }
  return out;
}

// Raises ASCII letters and leaves other bytes alone. The "prefix upper case" row relies on the
// prefix holding a lower-case letter; without one its text would equal kValid and be accepted.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

class KeyRule : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRule, Outcome) {
  const KeyCase& c = GetParam();
  KeyOutcome out = check_key("ChatGPT", c.text);
  EXPECT_EQ(out.kind, c.kind) << c.what;
  if (c.kind == Kind::kKey) {
    EXPECT_EQ(out.text, c.key) << c.what;
  }
  // Rows of this table expect the general message. A text for which check_key has a more exact one
  // belongs in SaysWhatIsWrong.
  if (c.kind == Kind::kError) {
    EXPECT_EQ(out.text, key_malformed("ChatGPT", P)) << c.what;
  }
}

// The size range is tested at its edges: 7 bytes fail, 8 and 4096 pass, and 4097 follows in the
// message table. White space around a key is trimmed, Unicode kinds included, and the accepted
// text is the trimmed one; a blank inside is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRule,
    ::testing::Values(
        KeyCase{"nothing", "", Kind::kEmpty, ""},
        KeyCase{"blanks, tabs, line feeds", " \t\n\r\v\f  \n", Kind::kEmpty, ""},
        KeyCase{"ideographic space only", "\u3000\u3000", Kind::kEmpty, ""},
        KeyCase{"every other white space",
                "\u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F", Kind::kEmpty, ""},
        KeyCase{"7 bytes", key_of_size(7, 'a'), Kind::kError, ""},
        KeyCase{"8 bytes", key_of_size(8, 'a'), Kind::kKey, key_of_size(8, 'a')},
        KeyCase{"4096 bytes", key_of_size(4096), Kind::kKey, key_of_size(4096)},
        KeyCase{"tab and line feed around", "\t" + kValid + "\n", Kind::kKey, kValid},
        KeyCase{"no-break space around", "\u00A0" + kValid + "\u00A0", Kind::kKey, kValid},
        KeyCase{"U+3000 and U+2028 around", "\u3000" + kValid + "\u2028", Kind::kKey, kValid},
        KeyCase{"NEL after", kValid + "\u0085", Kind::kKey, kValid},
        KeyCase{"blank inside", P + "abc 123XYZ", Kind::kError, ""},
        KeyCase{"non-ASCII inside", P + "abcé123XYZ", Kind::kError, ""},
        KeyCase{"prefix upper case", upper(P) + "abc123XYZ", Kind::kError, ""},
        KeyCase{"no prefix", without_prefix("abc123XYZ"), Kind::kError, ""},
        KeyCase{"placeholder", "填入你的_Gemini_Key", Kind::kError, ""},
        KeyCase{"invalid UTF-8 after", kValid + "\xC3", Kind::kError, ""},
        KeyCase{"quote and backslash", P + "a\"b\\c1234", Kind::kKey, P + "a\"b\\c1234"}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return case_name(param.param.what); });

// What the user is told beyond "格式不对": what is wrong, and where.
struct ReasonCase {
  const char* what;
  std::string text;
  // Empty means that the text must be accepted as a key.
  std::string message;
};

TEST(KeyRule, SaysWhatIsWrong) {
  const std::string too_long = "ChatGPT Key 太长：最多 4096 个字符，请只粘贴 Key 本身";
  const std::string reference =
      "ChatGPT Key 里有 {env: 或 {file:：OpenCode 会把它换成本机的环境变量或文件内容，"
      "当作 Key 发给中转站；请粘贴中转站给的 Key 本身";
  // `n` counts characters from 1, prefix included, not bytes. The numbers in the table hold for a
  // prefix of three characters: with "ab" after it, U+200B is character 6.
  auto invisible = [](int n, const char* cp) {
    return "ChatGPT Key 的第 " + std::to_string(n) + " 个字符是看不见的字符（" + cp +
           "）：请删掉它，或从中转站重新复制 Key";
  };
  auto full_width = [](int n, const char* ch) {
    return "ChatGPT Key 的第 " + std::to_string(n) + " 个字符“" + ch +
           "”是全角字符：请把输入法切换到半角后重新输入";
  };
  // There are two limits: a key over 4096 bytes is too long, and so is a pasted text over 8192
  // bytes, even if trimming would leave a good key. The NUL row passes its length 7, as a C string
  // would end at the NUL. The DEL literal is split because the digits after \x7f would be read as
  // part of the escape.
  const ReasonCase cases[] = {
      {"4097 bytes", key_of_size(4097), too_long},
      {"a valid key in 8193 bytes of blanks", std::string(8193 - kValid.size(), ' ') + kValid,
       too_long},
      {"a valid key in 8192 bytes of blanks", std::string(8192 - kValid.size(), ' ') + kValid, ""},
      {"BOM before", "\uFEFF" + kValid, invisible(1, "U+FEFF")},
      {"zero-width space after", kValid + "\u200B", invisible(13, "U+200B")},
      {"zero-width space inside", P + "ab\u200Bc123", invisible(6, "U+200B")},
      {"word joiner", P + "abc\u2060123", invisible(7, "U+2060")},
      {"DEL inside", P + "abc\x7f" + "123XYZ", invisible(7, "U+007F")},
      {"NUL inside", P + std::string("abc\0def", 7), invisible(7, "U+0000")},
      {"full-width prefix", "\uFF53\uFF4B\uFF0Dabc12345", full_width(1, "\uFF53")},
      {"full-width letter inside", P + "abc\uFF41123", full_width(7, "\uFF41")},
      {"env reference", P + "{env:AWS_SECRET_ACCESS_KEY}", reference},
      {"file reference", P + "{file:~/.ssh/id_rsa}", reference},
      {"unclosed reference", P + "abc{env:", reference},
      {"upper-case is no reference", P + "{ENV:X}abc", ""},
  };
  for (const ReasonCase& c : cases) {
    KeyOutcome out = check_key("ChatGPT", c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(out.is_key()) << c.what << ": " << out.text;
    } else {
      EXPECT_EQ(out.text, c.message) << c.what;
    }
  }
}

TEST(MaskKey, PrefixEllipsisLastFour) {
  EXPECT_EQ(mask_key(P + "abcdef3333"), P + "…3333");
  EXPECT_EQ(mask_key(P + "abcde"), P + "…bcde");  // the shortest key
  // Seven bytes are one short of a key. A text that is too short or lacks the prefix is shown as
  // the bare ellipsis, with none of its characters.
  EXPECT_EQ(mask_key("short12"), "…");
  EXPECT_EQ(mask_key(""), "…");
  EXPECT_EQ(mask_key("填入你的_Gemini_Key"), "…");
}

TEST(KeyRule, MessageNamesTheLabel) {
  // A second label, so that a message with "ChatGPT" fixed in it would fail here.
  EXPECT_EQ(check_key("Gemini", "nope").text, key_malformed("Gemini", P));
}

}  // namespace
}  // namespace keyloom::opencode
