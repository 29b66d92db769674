#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/processes/own_program.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {

std::vector<std::string> own_command_line() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::filesystem::path own_executable() {
  // The path may be longer than MAX_PATH; a full buffer means it was cut.
  std::wstring buffer(MAX_PATH, L'\0');
  for (int tries = 0; tries < 6; ++tries) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace keyloom
