// Paths as Windows' own calls take them, for every file the platform layer
// opens (the file system and the file reader alike).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace keyloom {

// A path as the system's calls take it. Longer ones go in the \\?\ form: the
// manifest's longPathAware is honoured only where the system's own long-path
// setting is on, while this form always passes MAX_PATH. It skips every
// rewriting of the path ("..", "/"), so it is made from the full path.
inline std::wstring system_path(const std::wstring& p) {
  constexpr std::size_t kShortEnough = 240;  // CreateDirectoryW stops at 248
  if (p.size() < kShortEnough || p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0)
    return p;
  DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return p;
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}
inline std::wstring system_path(const std::filesystem::path& p) { return system_path(p.native()); }

}  // namespace keyloom
