#include <process.h>
#include <windows.h>

#include <limits>
#include <string>

#include "platform/processes/thread.h"

namespace keyloom {
namespace {

unsigned __stdcall thread_main(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return 0;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  // _beginthreadex takes the size as an unsigned: a larger one would be cut
  // to whatever fits, a far smaller stack than the work asked for.
  if (stack_bytes > (std::numeric_limits<unsigned>::max)()) return false;
  const auto size = static_cast<unsigned>(stack_bytes);
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, size, &thread_main, const_cast<std::function<void()>*>(&work),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

void name_current_thread(const char* name) {
  // SetThreadDescription exists from Windows 10 1607 on: looked up, not linked.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set == nullptr) return;
  std::wstring wide;  // thread names are ASCII
  for (const char* p = name; *p != '\0'; ++p)
    wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  set(GetCurrentThread(), wide.c_str());
}

}  // namespace keyloom
