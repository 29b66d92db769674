// The installer start on Windows: the shell's "open" verb, shown normally,
// with no working directory. ShellExecuteW reports failure as a small number;
// the ones that are Win32 error codes get the system's own message, the rest
// a fixed text.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/installer_launch.h"

namespace keyloom {
namespace {

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr)
    return "ShellExecuteW failed with code " + std::to_string(code);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ')) {
    --length;
  }
  std::string text = narrow(buffer, length);
  LocalFree(buffer);
  return text;
}

std::string shell_error_text(std::intptr_t code) {
  switch (code) {
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 5:   // ERROR_ACCESS_DENIED
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 11:  // ERROR_BAD_FORMAT
      return system_message(static_cast<DWORD>(code));
    case 0:
      return "the system is out of memory or resources";
    case 26:  // SE_ERR_SHARE
      return "a sharing violation occurred";
    case 27:  // SE_ERR_ASSOCINCOMPLETE
    case 31:  // SE_ERR_NOASSOC
      return "no application is associated with the installer";
    case 28:  // SE_ERR_DDETIMEOUT
    case 29:  // SE_ERR_DDEFAIL
    case 30:  // SE_ERR_DDEBUSY
      return "the DDE transaction failed";
    case 32:  // SE_ERR_DLLNOTFOUND
      return "the specified DLL was not found";
    default:
      return "ShellExecuteW failed with code " + std::to_string(code);
  }
}

}  // namespace

Status launch_installer(const std::filesystem::path& program,
                        const std::vector<std::string>& /*args*/,
                        const std::string& joined_command_line) {
  std::wstring parameters = widen(joined_command_line);
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW);
  auto code = reinterpret_cast<std::intptr_t>(result);
  if (code > 32) return OkStatus();
  // The same message as on other platforms: which program, then why.
  return Err("failed to start the installer " + narrow(program.c_str(), program.native().size()) +
             ": " + shell_error_text(code));
}

}  // namespace keyloom
