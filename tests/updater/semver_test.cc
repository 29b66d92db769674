/*
 * Checks strict version parsing, the two orders over parsed versions, and the removal of leading
 * v's. compare_precedence ignores build metadata, while compare_versions uses it to break ties.
 * The order tests get their operands from must_parse, so they rest on the parser working.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyloom::updater {
namespace {

// EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
// parse the test goes on with a default Version, so mismatches reported later may only follow from
// it.
Version must_parse(std::string_view text) {
  auto v = parse_version(text);
  EXPECT_TRUE(v.ok()) << text << ": " << (v.ok() ? "" : v.error());
  return v.ok() ? *v : Version{};
}

TEST(SemverParse, AcceptsStrictFormsAndWritesThemBack) {
  // 18446744073709551615 is the largest unsigned 64-bit number; one more is refused in the next
  // test. "1.0.0--" carries the pre-release identifier "-". Leading zeros are barred from purely
  // numeric pre-release identifiers, so "0a" and the build identifier "001" are fine.
  for (const char* text :
       {"0.0.0", "1.2.3", "0.1.6-beta.1", "1.0.0-alpha-1.0.x-y", "1.0.0+001.build",
        "1.0.0-rc.1+sha.5114f85", "18446744073709551615.0.0", "1.0.0--", "1.0.0-0a"}) {
    EXPECT_EQ(must_parse(text).to_string(), text);
  }
  Version v = must_parse("0.1.6-beta.1+b1.x");
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.patch, 6u);
  // Numeric identifiers are kept as text too, so they may be longer than a 64-bit number can hold.
  EXPECT_EQ(v.pre, (std::vector<std::string>{"beta", "1"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"b1", "x"}));
}

TEST(SemverParse, RefusesNonStrictForms) {
  for (const char* text :
       {"",         "1",          "1.2",       "1.2.3.4",   "v1.2.3",  " 1.2.3",
        "1.2.3 ",   "01.2.3",     "1.02.3",    "1.2.03",    "1.2.3-",  "1.2.3+",
        "1.2.3-01", "1.2.3-a..b", "1.2.3-a_b", "1.2.3+a+b", "1.2.3+é", "18446744073709551616.0.0",
        "1.2.-3",   "a.b.c",      "1.2.3x"}) {
    auto v = parse_version(text);
    EXPECT_FALSE(v.ok()) << '"' << text << '"';
    if (!v.ok()) {
      EXPECT_NE(v.error().find("invalid semantic version \"" + std::string(text) + "\""),
                std::string::npos)
          << v.error();
    }
  }
}

TEST(SemverOrder, PrecedenceFollowsSemverExampleChain) {
  // Ascending precedence, the chain from the SemVer 2.0.0 text plus a few numeric cases.
  std::vector<const char*> chain = {
      "0.1.4",      "0.1.5",        "0.1.6-1",       "0.1.6-2",
      "0.1.6-10",   "0.1.6-alpha",  "0.1.6-alpha.1", "0.1.6-alpha.beta",
      "0.1.6-beta", "0.1.6-beta.2", "0.1.6-beta.11", "0.1.6-rc.1",
      "0.1.6",      "0.1.10",       "0.2.0",         "1.0.0",
      "2.0.0",      "10.0.0"};
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      int c = compare_precedence(must_parse(chain[i]), must_parse(chain[j]));
      // Position in the chain gives the expected result: 1 when i is later, -1 when earlier, 0
      // when equal. Trying all pairs, not just neighbours, also catches an order that is not
      // transitive.
      int want = (i > j) - (i < j);
      EXPECT_EQ(c, want) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(SemverOrder, BuildMetadataIgnoredByPrecedenceButDecidesFullOrder) {
  struct Case {
    const char* a;
    const char* b;
    int precedence;
    int full;
  };
  // A build beats none, 2 sorts before 10 as a number, numbers sort before letters, and a longer
  // list after its own prefix. The last row's identifiers exceed 64 bits and must still compare by
  // value.
  for (const Case& c : std::vector<Case>{
           {"0.1.6+b1", "0.1.6", 0, 1},
           {"0.1.6+b1", "0.1.6+b2", 0, -1},
           {"0.1.6+2", "0.1.6+10", 0, -1},
           {"0.1.6+1", "0.1.6+a", 0, -1},
           {"0.1.6+a", "0.1.6+a.1", 0, -1},
           {"0.1.6+01", "0.1.6+1", 0,
            -1},  // same value: bytes decide, so only equal texts compare equal
           {"0.1.6+b1", "0.1.6+b1", 0, 0},
           {"0.1.5+zzz", "0.1.6", -1, -1},
           {"0.1.6-rc.1+b9", "0.1.6+b1", -1, -1},
           {"0.1.6-99999999999999999999999", "0.1.6-100000000000000000000000", -1, -1},
       }) {
    Version a = must_parse(c.a), b = must_parse(c.b);
    EXPECT_EQ(compare_precedence(a, b), c.precedence) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(a, b), c.full) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(b, a), -c.full) << c.b << " vs " << c.a;
  }
}

TEST(SemverStrip, DropsAllLeadingVsOnly) {
  EXPECT_EQ(strip_leading_v("v0.1.6"), "0.1.6");
  EXPECT_EQ(strip_leading_v("vvv0.1.6"), "0.1.6");
  EXPECT_EQ(strip_leading_v("0.1.6"), "0.1.6");
  // Only the lower-case letter is dropped.
  EXPECT_EQ(strip_leading_v("V0.1.6"), "V0.1.6");
  EXPECT_EQ(strip_leading_v("vv"), "");
}

}  // namespace
}  // namespace keyloom::updater
