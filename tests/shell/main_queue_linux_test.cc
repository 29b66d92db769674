/*
 * Posts 100 numbered tasks from a second thread and checks that they run in order on the thread
 * that iterates the GLib context.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell/main_queue-linux.h"

namespace keyloom::shell {
namespace {

TEST(GlibMainQueue, WorkersTasksRunInOrderOnTheContextsThread) {
  GMainContext* context = g_main_context_new();
  auto queue = glib_main_queue(context);
  const auto loop_thread = std::this_thread::get_id();
  // Needs no lock, as the tasks are expected to run on this thread.
  std::vector<int> seen;
  bool on_loop_thread = true;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      queue->post([&, i] {
        on_loop_thread = on_loop_thread && std::this_thread::get_id() == loop_thread;
        seen.push_back(i);
      });
    }
  });
  // All tasks are posted before the context first runs, so posting must not wait for the loop.
  worker.join();
  while (seen.size() < 100) g_main_context_iteration(context, TRUE);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_TRUE(on_loop_thread);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace keyloom::shell
