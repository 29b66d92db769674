// The Windows main queue: tasks posted from other threads run on the UI
// thread, from its message loop, in the order they were posted.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "shell/main_queue.h"

namespace keyloom::shell {
namespace {

TEST(MainQueueWin32, RunsPostedTasksOnTheLoopsThreadInOrder) {
  std::shared_ptr<MainQueue> queue = MainQueue::create();
  const DWORD ui_thread = GetCurrentThreadId();
  std::vector<int> ran;
  bool all_on_ui_thread = true;
  constexpr int kTasks = 500;
  std::thread worker([&] {
    for (int i = 0; i < kTasks; ++i) {
      queue->post([&, i] {
        ran.push_back(i);
        all_on_ui_thread = all_on_ui_thread && GetCurrentThreadId() == ui_thread;
      });
    }
  });
  MSG message;
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (static_cast<int>(ran.size()) < kTasks && GetTickCount64() < deadline) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      Sleep(1);
    }
  }
  worker.join();
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(kTasks));
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_TRUE(all_on_ui_thread);
}

}  // namespace
}  // namespace keyloom::shell
