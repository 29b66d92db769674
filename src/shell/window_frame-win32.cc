#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "shell/window_frame-win32.h"

#include <dwmapi.h>

#include "platform/win32/wide_text-win32.h"

namespace keyloom::shell {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = 0;
// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later; older systems
// refuse it, and their frame stays light).
constexpr DWORD kUseImmersiveDarkMode = 20;

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), 96); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<COLORREF> parse_colour(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    const int high = hex_digit(hex[1 + 2 * i]);
    const int low = hex_digit(hex[2 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    parts[i] = high * 16 + low;
  }
  return RGB(parts[0], parts[1], parts[2]);
}

WindowColours colours_of(const WindowSettings& settings) {
  return WindowColours{parse_colour(settings.background_light),
                       parse_colour(settings.background_dark)};
}

webview2::COREWEBVIEW2_COLOR web_view_colour(COLORREF colour) {
  return webview2::COREWEBVIEW2_COLOR{255, GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

bool dark_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0;
}

bool is_theme_change(LPARAM lparam) {
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  return area != nullptr &&
         CompareStringOrdinal(area, -1, L"ImmersiveColorSet", -1, FALSE) == CSTR_EQUAL;
}

void apply_title_bar_theme(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &value, sizeof value);
}

Status register_window_class(WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // No class brush: each window paints its own settings' colour for the theme.
  window_class.lpszClassName = kWindowClass;
  // The application icon of the program's resources, at the system's sizes.
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(32512));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Err("the window class could not be registered: " + win32::error_text(GetLastError()));
  }
  return OkStatus();
}

SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExStyle, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

Result<HWND> create_window(const WindowSettings& w, void* data) {
  const DWORD style = w.resizable ? kStyle : (kStyle & ~(WS_THICKFRAME | WS_MAXIMIZEBOX));
  HWND window = CreateWindowExW(kExStyle, kWindowClass, win32::to_wide(w.title).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, GetModuleHandleW(nullptr), data);
  if (window == nullptr) {
    return Err("the window could not be created: " + win32::error_text(GetLastError()));
  }
  apply_title_bar_theme(window, dark_theme());
  UINT dpi = GetDpiForWindow(window);
  if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
  const SIZE size = outer_size(w.width, w.height, dpi);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  const int x = w.centred ? area.left + (area.right - area.left - size.cx) / 2 : area.left;
  const int y = w.centred ? area.top + (area.bottom - area.top - size.cy) / 2 : area.top;
  SetWindowPos(window, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

}  // namespace keyloom::shell
