/*
 * Checks a byte comparison and a source of random hex text. The comparison runs over a table of
 * equal and unequal pairs, the hex text is judged by length, alphabet and two draws differing.
 */
#include <gtest/gtest.h>

#include <string>

#include "secure/constant_time.h"
#include "secure/random.h"

namespace keyloom::secure {
namespace {

TEST(ConstantTimeEqual, SameBytesOnly) {
  // The explicit length keeps the bytes after the embedded zero; without it the string would end
  // at "ab" and equal the right side of the last row.
  const std::string nul("ab\0c", 4);
  const struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"0123456789abcdef", "0123456789abcdef", true},
      {"", "", true},
      {"0123456789abcdef", "0123456789abcdeF", false},
      {"0123456789abcdef", "1123456789abcdef", false},
      {"0123456789abcdef", "0123456789abcde", false},
      {"abc", "", false},
      {nul, std::string("ab\0d", 4), false},
      {nul, "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(constant_time_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(RandomHex, LowerCaseHexOfTheAskedLengthAndFreshEachTime) {
  Result<std::string> a = random_hex(16), b = random_hex(16);
  ASSERT_TRUE(a.ok() && b.ok());
  // Two hex digits for each of the 16 bytes asked for.
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos) << *a;
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*random_hex(0), "");
}

}  // namespace
}  // namespace keyloom::secure
