// The Win32 window's frame, apart from what it hosts: its class, its size
// and place for the monitor's DPI, and the system's light or dark theme on
// the title bar and the background. Windows only; UI thread only.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/shell_settings.h"
#include "webview2/webview2-win32.h"

namespace keyloom::shell {

inline constexpr const wchar_t* kWindowClass = L"KeyloomWindow";

// The window's two backgrounds, from its settings ("#rrggbb"); a colour the
// settings leave empty (or malformed) keeps the system's.
struct WindowColours {
  std::optional<COLORREF> light;
  std::optional<COLORREF> dark;
};
WindowColours colours_of(const WindowSettings& settings);
std::optional<COLORREF> parse_colour(std::string_view hex);

// Whether the user chose the dark theme for apps.
bool dark_theme();
// Whether a WM_SETTINGCHANGE says the theme changed.
bool is_theme_change(LPARAM lparam);
// The title bar follows the theme (a no-op on systems without dark frames).
void apply_title_bar_theme(HWND window, bool dark);
webview2::COREWEBVIEW2_COLOR web_view_colour(COLORREF colour);

Status register_window_class(WNDPROC procedure);

// The outer size of a window whose client area is `width` x `height`
// logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi);

// Created hidden, sized for its monitor's DPI, centred on that monitor's
// work area, then shown. `data` reaches the procedure at WM_NCCREATE.
Result<HWND> create_window(const WindowSettings& settings, void* data);

}  // namespace keyloom::shell
