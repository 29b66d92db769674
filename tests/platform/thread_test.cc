#include "platform/processes/thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace keyloom {
namespace {

TEST(RunOnThreadWithStack, RunsOnceOnAnotherThreadAndWaits) {
  int runs = 0;
  std::thread::id ran_on;
  const bool started = run_on_thread_with_stack(std::size_t{8} << 20, [&] {
    ++runs;
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(started);
  EXPECT_EQ(runs, 1);  // finished before the call returned
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

// Deep enough that a 64 KiB default (musl, some Windows builds) would not do.
int deep(int n) {
  volatile char frame[1024] = {};
  frame[0] = static_cast<char>(n);
  return n == 0 ? frame[0] : deep(n - 1) + 1;
}

TEST(RunOnThreadWithStack, TheStackHoldsWhatTheWorkNeeds) {
  int depth = 0;
  ASSERT_TRUE(run_on_thread_with_stack(std::size_t{8} << 20, [&] { depth = deep(1000); }));
  EXPECT_EQ(depth, 1000);
}

TEST(RunOnThreadWithStack, AStackNoThreadCanHaveIsRefusedAndNothingRuns) {
  // More than any address space holds: a thread with it cannot exist, so one
  // that ran anyway had a smaller stack than asked for (a size cut to fit a
  // narrower parameter) or ran on the caller's.
  bool ran = false;
  EXPECT_FALSE(run_on_thread_with_stack(std::size_t{1} << 62, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace keyloom
