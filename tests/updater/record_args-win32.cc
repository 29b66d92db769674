// Stands in for an installer on Windows: writes the arguments it was started
// with, one a line in UTF-8, to the file named by KEYLOOM_RECORD_ARGS (through
// a temporary name, so the file appears whole).
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t target[MAX_PATH];
  if (::GetEnvironmentVariableW(L"KEYLOOM_RECORD_ARGS", target, MAX_PATH) == 0) return 2;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return 3;
  std::string text;
  for (int i = 1; i < argc; ++i) text += utf8(argv[i]) + "\n";
  ::LocalFree(argv);
  const std::wstring part = std::wstring(target) + L".part";
  HANDLE h = ::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(h);
  if (!ok || !::MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return 5;
  return 0;
}
