#include "platform/thread.h"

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

TEST(RunOnThreadWithStack, AnImpossibleStackIsAFailureNotACrash) {
  bool ran = false;
  // Below any platform's minimum on POSIX; Windows rounds it up instead.
  const bool started = run_on_thread_with_stack(1, [&] { ran = true; });
  EXPECT_EQ(started, ran);
}

}  // namespace
}  // namespace keyloom
