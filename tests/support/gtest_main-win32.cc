// The main function of every Windows test program. A program that crashes
// under Wine can end with status 0 once Wine's own crash handling has run, so
// an unhandled structured exception (access violation, stack overflow) ends
// the process here, at once, with a non-zero
// status and the exception code on standard error.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI exit_on_crash(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr
                         ? info->ExceptionRecord->ExceptionCode
                         : 0;
  std::fprintf(stderr, "\nunhandled exception 0x%08lx: the test program stops\n",
               static_cast<unsigned long>(code));
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  ::SetUnhandledExceptionFilter(exit_on_crash);
  // No error dialogs: a test run has no one to click them away.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
