#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/main_queue-linux.h"

namespace keyloom::shell {
namespace {

// Every post must wake a loop asleep in its poll: the worker posts each task
// only once the loop has run the one before, so the loop is idle or falling
// asleep at every post. A lost wake-up leaves it asleep until the watchdog's
// timer ends the test as a failure instead of a hang.
TEST(GlibMainQueue, EveryPostWakesTheLoopAndTasksRunInOrderOnItsThread) {
  constexpr int kTasks = 100;
  GMainContext* context = g_main_context_new();
  auto queue = glib_main_queue(context);
  const auto loop_thread = std::this_thread::get_id();
  std::vector<int> seen;
  std::atomic<int> ran{0};
  std::atomic<bool> stop{false};
  bool on_loop_thread = true;

  bool timed_out = false;
  GSource* watchdog = g_timeout_source_new_seconds(10);
  g_source_set_callback(
      watchdog,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_source_attach(watchdog, context);

  std::thread worker([&] {
    for (int i = 0; i < kTasks && !stop; ++i) {
      queue->post([&, i] {
        on_loop_thread = on_loop_thread && std::this_thread::get_id() == loop_thread;
        seen.push_back(i);
        ran.fetch_add(1);
      });
      while (ran.load() <= i && !stop) std::this_thread::yield();
    }
  });
  while (ran.load() < kTasks && !timed_out) g_main_context_iteration(context, TRUE);
  stop = true;
  worker.join();

  EXPECT_FALSE(timed_out) << "a post did not wake the loop; " << ran.load() << " tasks ran";
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(on_loop_thread);
  g_source_destroy(watchdog);
  g_source_unref(watchdog);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace keyloom::shell
