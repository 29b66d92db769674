/*
 * Converts text between UTF-8 and UTF-16, turns Win32 codes into readable messages and builds
 * quoted command lines. Both conversions ask the system for the needed length first, then fill a
 * string of exactly that size. The error texts build on them: hresult_text calls error_text, which
 * trims the system's message and passes it through to_utf8.
 */
#include "platform/win32/wide_text-win32.h"

#include <windows.h>

#include <climits>
#include <cstdio>

#include "platform/messages.h"

namespace keyloom::win32 {

std::wstring to_wide(std::string_view utf8) {
  // The API takes an int length and rejects zero, so empty or oversized input gives an empty
  // string, just as a failed conversion does.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring_view text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
  // The system's texts end in a line break, sometimes after a blank.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  std::string out = to_utf8(text);
  if (buffer != nullptr) ::LocalFree(buffer);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

std::string hresult_text(long code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  // error_text gives no separate sign that the system had no text, so its fallback is rebuilt here
  // and compared.
  const std::string fallback = "error " + std::to_string(static_cast<unsigned long>(code));
  const std::string text = error_text(static_cast<unsigned long>(code));
  return text == fallback ? std::string(hex) : code_with_text(hex, text);
}

void append_quoted_argument(std::wstring* line, const std::wstring& arg) {
  if (!line->empty()) line->push_back(L' ');
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line->append(arg);
    return;
  }
  line->push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are escapes only in front of a quote: n of them before an inner quote become
    // 2n+1, before the closing quote 2n. So `C:\my dir\` becomes `"C:\my dir\\"`.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

}  // namespace keyloom::win32
