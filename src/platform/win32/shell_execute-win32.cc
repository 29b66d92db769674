// ShellExecuteW reports failure as a small number; the ones that are Win32
// error codes get the system's own message, the rest a fixed text.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>

#include "platform/win32/shell_execute-win32.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom::win32 {
namespace {

std::string shell_error_text(std::intptr_t code, std::string_view what) {
  switch (code) {
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 5:   // ERROR_ACCESS_DENIED
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 11:  // ERROR_BAD_FORMAT
      return error_text(static_cast<unsigned long>(code));
    case 0:
      return "the system is out of memory or resources";
    case 26:  // SE_ERR_SHARE
      return "a sharing violation occurred";
    case 27:  // SE_ERR_ASSOCINCOMPLETE
    case 31:  // SE_ERR_NOASSOC
      return "no application is associated with " + std::string(what);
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

ComForShell::ComForShell()
    : initialised_(
          SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
}

ComForShell::~ComForShell() {
  if (initialised_) ::CoUninitialize();
}

Status shell_open(const std::wstring& file, const std::wstring& parameters, std::string_view what) {
  ComForShell com;
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(),
                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOW);
  auto code = reinterpret_cast<std::intptr_t>(result);
  if (code > 32) return OkStatus();
  return Err(shell_error_text(code, what));
}

}  // namespace keyloom::win32
