/*
 * Writes and looks up the report lines and converts text between UTF-8 and UTF-16. check formats a
 * result and hands it to note, which appends it to the report; reported reads the same file back,
 * so a later process can see what an earlier one wrote.
 */
#include "standin/report.h"

#include <windows.h>

#include <cstdio>

namespace standin {

std::string utf8(const std::wstring& wide) {
  // Zero length is an error to WideCharToMultiByte, so empty text returns early.
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::wstring variable(const wchar_t* name, const wchar_t* fallback) {
  wchar_t buffer[2048];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
  // 0 covers unset and empty alike; 2048 or more means that the value did not fit the buffer.
  if (n == 0 || n >= 2048) return fallback;
  return std::wstring(buffer, n);
}

void note(const std::string& line) {
  const std::wstring path = variable(L"KEYLOOM_STANDIN_REPORT", L"");
  FILE* out = path.empty() ? stderr : _wfopen(path.c_str(), L"ab");
  if (out == nullptr) return;
  std::fprintf(out, "%s\n", line.c_str());
  // Closed after each line, so a process started next finds it in the file.
  if (out != stderr) std::fclose(out);
}

bool reported(const std::string& line) {
  const std::wstring path = variable(L"KEYLOOM_STANDIN_REPORT", L"");
  FILE* in = path.empty() ? nullptr : _wfopen(path.c_str(), L"rb");
  if (in == nullptr) return false;
  char buffer[1024];
  bool found = false;
  // A line over 1023 bytes arrives in pieces and does not match as a whole.
  while (!found && std::fgets(buffer, sizeof buffer, in) != nullptr) {
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    found = text == line;
  }
  std::fclose(in);
  return found;
}

void check(const char* name, bool passed, const std::string& detail) {
  std::string line = std::string(passed ? "ok " : "FAIL ") + name;
  if (!passed && !detail.empty()) line += ": " + detail;
  note(line);
}

}  // namespace standin
