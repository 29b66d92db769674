// Looks at another program's top-level window from outside, for the window
// tests under Wine: window_probe TITLE TIMEOUT_MS ACTION
//   text     prints the window's text and that of its children (a dialog's message), then closes it
//   frame    prints "outer W H X Y", "client W H", "work W H X Y", "dpi N"; then tries to make the
//            window 100 x 100 and prints "shrunk W H"; then closes it
//   minimize minimises the window and leaves it open
//   state    prints "iconic 0|1" and "windows N" (visible windows of that title), leaves it open
// Exit status 0 when the window was found, 1 when not within the time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  char out[4096];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out) : std::string();
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
  wchar_t text[2048];
  if (GetWindowTextW(child, text, 2048) > 0) std::printf("child %s\n", utf8(text).c_str());
  return TRUE;
}

void print_rect(const char* name, const RECT& r) {
  std::printf("%s %ld %ld %ld %ld\n", name, r.right - r.left, r.bottom - r.top, r.left, r.top);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  wchar_t title[512];
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, title, 512);
  const DWORD timeout = static_cast<DWORD>(std::atoi(argv[2]));
  const std::string action = argv[3];
  HWND window = nullptr;
  const DWORD start = GetTickCount();
  while ((window = FindWindowW(nullptr, title)) == nullptr ||
         (action != "state" && !IsWindowVisible(window))) {
    if (GetTickCount() - start > timeout) return 1;
    Sleep(100);
  }
  if (action == "text") {
    wchar_t text[2048];
    GetWindowTextW(window, text, 2048);
    std::printf("title %s\n", utf8(text).c_str());
    EnumChildWindows(window, print_child, 0);
  } else if (action == "frame") {
    Sleep(500);  // let the program finish placing it
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    print_rect("outer", outer);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    print_rect("work", monitor.rcWork);
    std::printf("dpi %u\n", GetDpiForWindow(window));
    SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(300);
    GetWindowRect(window, &outer);
    std::printf("shrunk %ld %ld\n", outer.right - outer.left, outer.bottom - outer.top);
  }
  if (action == "minimize") {
    ShowWindow(window, SW_MINIMIZE);
    Sleep(500);
    return 0;
  }
  if (action == "state") {
    Sleep(1000);  // let the second start's activation arrive
    static const wchar_t* wanted = title;
    int count = 0;
    EnumWindows(
        [](HWND w, LPARAM counter) -> BOOL {
          wchar_t text[512];
          if (IsWindowVisible(w) && GetWindowTextW(w, text, 512) > 0 &&
              lstrcmpW(text, wanted) == 0) {
            ++*reinterpret_cast<int*>(counter);
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    std::printf("iconic %d\nwindows %d\n", IsIconic(window) ? 1 : 0, count);
    std::fflush(stdout);
    return 0;
  }
  std::fflush(stdout);
  PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}
