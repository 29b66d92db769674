// The real process environment on Windows: the profile folder is the home.
// shlobj.h brings knownfolders.h after the macros it needs (EXTERN_C).
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/win32_text.h"

namespace keyloom {
namespace {

class Win32Environment final : public Environment {
 public:
  Result<std::filesystem::path> home_directory() override {
    PWSTR folder = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder);
    if (SUCCEEDED(hr) && folder != nullptr && *folder != L'\0') {
      // The path copies the text, so the buffer the shell allocated can be freed before returning;
      // the failure branch frees it too.
      std::filesystem::path home(folder);
      ::CoTaskMemFree(folder);
      return home;
    }
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return Err(win32::error_text(static_cast<unsigned long>(hr)));
  }

  std::optional<NativeString> variable(std::string_view name) override {
    std::wstring wide(name.begin(), name.end());  // variable names are ASCII
    // The sizing call counts the terminating null and the second call does not, hence the resize:
    // for `abc` the first returns 4 and the second 3, and the string would otherwise end in a null
    // character.
    DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) {
      // Only this error means the variable is absent; any other zero result becomes an empty
      // value.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return NativeString();
    }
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

  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
};

}  // namespace

Environment& real_environment() {
  // Constructed on the first call; later calls return the same object.
  static Win32Environment env;
  return env;
}

}  // namespace keyloom
