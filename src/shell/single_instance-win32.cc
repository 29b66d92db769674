#include "shell/single_instance-win32.h"

#include "platform/win32/wide_text-win32.h"

namespace keyloom::shell {

SingleInstance::SingleInstance(std::string_view identifier) {
  // "Local\": this user session's namespace; another user has a window of
  // their own.
  const std::wstring name = L"Local\\" + win32::to_wide(identifier) + L".window";
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  another_runs_ = mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

bool SingleInstance::activate_other(const wchar_t* window_class) const {
  // The first start may still be opening its window: a bounded wait.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (HWND other = FindWindowW(window_class, nullptr); other != nullptr) {
      if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
      SetForegroundWindow(other);
      return true;
    }
    Sleep(100);
  }
  return false;
}

void SingleInstance::release() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
}

}  // namespace keyloom::shell
