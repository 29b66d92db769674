/*
 * Checks how values and errors travel through Result, Status and the TRY macros. Helpers are
 * stacked: parse_digit fails, parse_two hands the failure up through TRY_ASSIGN, and check_two
 * passes it on as a Status. Other helpers count evaluations or carry a unique_ptr, and the tests
 * compare what comes out at the top.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace keyloom {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Err(std::string("not a digit: ") + c);
  return c - '0';
}

// Two digits as a number: the first failure is passed on unchanged.
Result<int> parse_two(const char* text) {
  // For "x2" this returns before text[1] is looked at, which is why "xy" reports x and not y.
  TRY_ASSIGN(int tens, parse_digit(text[0]));
  TRY_ASSIGN(const int ones, parse_digit(text[1]));
  return tens * 10 + ones;
}

Status check_two(const char* text, int* calls) {
  ++*calls;
  // The parsed number is dropped here; only success or the error matters to the Status.
  TRY(parse_two(text));
  ++*calls;
  return OkStatus();
}

TEST(Try, PassesTheFirstErrorOnAndStopsThere) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
    int value;
  };
  const Case cases[] = {
      {"42", true, "", 42},
      {"x2", false, "not a digit: x", 0},
      {"4y", false, "not a digit: y", 0},
      {"xy", false, "not a digit: x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<int> r = parse_two(c.text);
    EXPECT_EQ(r.ok(), c.ok);
    if (r.ok()) {
      EXPECT_EQ(*r, c.value);
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
    int calls = 0;
    Status s = check_two(c.text, &calls);
    EXPECT_EQ(s.ok(), c.ok);
    EXPECT_EQ(calls, c.ok ? 2 : 1);  // nothing after a failed TRY runs
  }
}

Result<int> evaluated_once(int* evaluations) {
  // The side effect sits inside the macro argument, so a TRY that expanded it twice would push the
  // counter past 1.
  TRY([&]() -> Status {
    ++*evaluations;
    return OkStatus();
  }());
  return *evaluations;
}

TEST(Try, EvaluatesItsExpressionOnce) {
  int evaluations = 0;
  Result<int> r = evaluated_once(&evaluations);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(evaluations, 1);
}

Result<std::unique_ptr<int>> make_box(int v) { return std::make_unique<int>(v); }

Result<int> unbox(int v) {
  TRY_ASSIGN(std::unique_ptr<int> box, make_box(v));  // move-only values are moved out
  std::unique_ptr<int> assigned;
  TRY_ASSIGN(assigned, make_box(v + 1));  // into an existing variable too
  return *box + *assigned;
}

TEST(TryAssign, MovesMoveOnlyValues) {
  // box holds 20 and assigned holds 21, so 41 shows that both values arrived.
  Result<int> r = unbox(20);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, 41);
}

}  // namespace
}  // namespace keyloom
