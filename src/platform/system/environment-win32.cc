// The real process environment on Windows: the profile folder is the home.
// windows.h first: the other two use its macros.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/system/environment.h"
#include "platform/win32/wide_text-win32.h"

namespace keyloom {
namespace {

// Keeps no state of its own: each call asks Windows again, so changes to variables or the working
// directory show up at once.
class Win32Environment final : public Environment {
 public:
  Result<std::filesystem::path> home_directory() override {
    PWSTR folder = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder);
    if (SUCCEEDED(hr) && folder != nullptr && *folder != L'\0') {
      std::filesystem::path home(folder);
      ::CoTaskMemFree(folder);
      return home;
    }
    // The string belongs to the caller whether or not the lookup succeeded, so it is freed on this
    // path too.
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return Err(win32::error_text(static_cast<unsigned long>(hr)));
  }

  std::optional<NativeString> variable(std::string_view name) override {
    std::wstring wide(name.begin(), name.end());  // variable names are ASCII
    DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return NativeString();
    }
    // The first call's size counts the terminating null, the second call's result does not: "abc"
    // gives 4, then 3, and the resize drops the null. A variable set to nothing gives 1, then 0,
    // and so an empty string, not nullopt.
    NativeString value(size, L'\0');
    DWORD written = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    value.resize(written);
    return value;
  }

  std::optional<std::filesystem::path> working_directory() override {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return cwd;
  }

  std::uint32_t process_id() override { return ::GetCurrentProcessId(); }

  std::optional<std::uint32_t> effective_user() override { return std::nullopt; }

  bool process_running(std::uint32_t pid) override {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
    // A process handle becomes signalled when the process ends, so a zero wait that times out
    // means it still runs. Opening it proves nothing, as the object outlives the process while
    // someone holds a handle.
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
  }

  // The system's own 100 ns ticks since 1601, not std::chrono::system_clock,
  // whose nanosecond count overflows after 2262.
  WallTime now() override {
    FILETIME ft;
    ::GetSystemTimePreciseAsFileTime(&ft);
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // Moves the start of the count from 1601 to 1970: 116444736000000000 ticks are 11644473600
    // seconds and come out as zero. The ticks go in unscaled, so this relies on WallTime::duration
    // counting 100 ns units.
    return WallTime(WallTime::duration(ticks)) - std::chrono::seconds(11644473600LL);
  }
};

}  // namespace

Environment& real_environment() {
  static Win32Environment env;
  return env;
}

}  // namespace keyloom
