// Starting the installer through the shell: the failure texts are the
// system's, in UTF-8, and the calling thread's COM state is left as it was
// found (set up for the call when the thread had none).
#include <windows.h>

#include "platform/processes/installer_launch.h"
// After windows.h, which it needs.
#include <gtest/gtest.h>
#include <objbase.h>

#include <thread>

#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

const std::filesystem::path kMissing = L"C:\\no such folder \u5B89\u88C5\\setup.exe";

TEST(LaunchInstaller, AMissingInstallerGetsTheSystemsText) {
  Status started = launch_installer(kMissing, {"/P"}, "/P");
  ASSERT_FALSE(started.ok());
  EXPECT_TRUE(started.error() == win32::error_text(ERROR_FILE_NOT_FOUND) ||
              started.error() == win32::error_text(ERROR_PATH_NOT_FOUND))
      << started.error();
}

// What CoInitializeEx answers afterwards tells the state: S_OK means the
// thread had no COM (so the launch undid its own set-up).
HRESULT state_after_launch(DWORD model_before) {
  HRESULT answer = E_FAIL;
  std::thread([&] {
    const bool before = model_before != ~DWORD{0};
    if (before) ::CoInitializeEx(nullptr, model_before);
    (void)launch_installer(kMissing, {}, "");
    answer = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(answer)) ::CoUninitialize();
    if (before) ::CoUninitialize();
  }).join();
  return answer;
}

TEST(LaunchInstaller, LeavesTheThreadsComStateAsItFoundIt) {
  EXPECT_EQ(state_after_launch(~DWORD{0}), S_OK);                    // none before, none after
  EXPECT_EQ(state_after_launch(COINIT_APARTMENTTHREADED), S_FALSE);  // still the same STA
  EXPECT_EQ(state_after_launch(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);  // still MTA
}

}  // namespace
}  // namespace keyloom
