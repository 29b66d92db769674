/*
 * Two producer threads post numbered tasks to one queue while the test's own thread runs them
 * through a TestLoop. The tasks write down their number and whether they ran on the loop's thread,
 * and the checks read those records after the last numbered task has run.
 */
#include "shell/main_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_loop.h"

namespace keyloom::shell {
namespace {

TEST(MainQueue, TasksFromWorkersRunOnTheLoopThreadInPostingOrder) {
  TestLoop loop;
  const auto& queue = loop.queue();
  constexpr int kPerThread = 500;
  std::vector<int> seen_a, seen_b;
  bool all_on_loop_thread = true;
  const auto loop_thread = std::this_thread::get_id();
  auto producer = [&](std::vector<int>* seen) {
    for (int i = 0; i < kPerThread; ++i) {
      queue->post([&, seen, i]() {
        all_on_loop_thread = all_on_loop_thread && std::this_thread::get_id() == loop_thread;
        seen->push_back(i);
      });
    }
  };
  std::thread a(producer, &seen_a), b(producer, &seen_b);
  a.join();
  b.join();
  while (seen_a.size() + seen_b.size() < 2 * kPerThread) loop.run_once();
  std::vector<int> expected(kPerThread);
  for (int i = 0; i < kPerThread; ++i) expected[i] = i;
  // Order is checked within one producer only. How the tasks of a and b interleave is left open,
  // so each has its own vector.
  EXPECT_EQ(seen_a, expected);
  EXPECT_EQ(seen_b, expected);
  EXPECT_TRUE(all_on_loop_thread);
  // A task posted while the queue drains runs too.
  bool inner = false;
  queue->post([&]() { queue->post([&]() { inner = true; }); });
  while (!inner) loop.run_once();
}

}  // namespace
}  // namespace keyloom::shell
