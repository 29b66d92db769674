// The main queue on Windows: a message-only window of the UI thread. A batch
// of posted tasks wakes it with one message, and its window procedure drains
// the queue on the UI thread, where every WebView2 call must be made.
#include <windows.h>

#include <memory>

#include "shell/main_queue.h"

namespace keyloom::shell {
namespace {

constexpr UINT kDrain = WM_APP + 2;

LRESULT CALLBACK queue_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kDrain) {
    std::unique_ptr<std::shared_ptr<MainQueue>> queue(
        reinterpret_cast<std::shared_ptr<MainQueue>*>(lparam));
    (*queue)->drain();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND create_queue_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = queue_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"KeyloomMainQueue";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         window_class.hInstance, nullptr);
}

}  // namespace

// Call on the UI thread: the window belongs to the thread that creates it.
std::shared_ptr<MainQueue> MainQueue::create() {
  HWND window = create_queue_window();
  return create([window](std::shared_ptr<MainQueue> queue) {
    auto* hold = new std::shared_ptr<MainQueue>(std::move(queue));
    if (!PostMessageW(window, kDrain, 0, reinterpret_cast<LPARAM>(hold))) delete hold;
  });
}

}  // namespace keyloom::shell
