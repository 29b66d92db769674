#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/files/path_rules.h"
#include "platform/files/temp_directory.h"

namespace keyloom {
namespace {

using std::filesystem::path;

// A folder that exists and is not the root of a drive or share: "\tmp" or
// "C:\" are folders any local user can create in or write to.
bool usable(const path& dir) {
  std::wstring text = dir.native();
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  const std::size_t root = root_size(path(text));
  if (root == 0 || root >= text.size()) return false;
  const DWORD attributes = ::GetFileAttributesW(text.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What TMP, TEMP or USERPROFILE name, as the system reads them
// (GetTempPath2W where the system has it: a SYSTEM process gets its own).
// The system completes "\\tmp" with the current drive and answers the
// Windows folder when none is set: only an absolute name is taken.
path system_temp() {
  bool named = false;
  for (const wchar_t* variable : {L"TMP", L"TEMP", L"USERPROFILE"}) {
    std::wstring value(32768, L'\0');
    const DWORD n =
        ::GetEnvironmentVariableW(variable, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 || n >= value.size()) continue;
    value.resize(n);
    if (!is_absolute_path(path(value))) return {};
    named = true;
    break;
  }
  if (!named) return {};
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  const auto get2 = reinterpret_cast<GetTempPath2>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD size = static_cast<DWORD>(buffer.size());
  const DWORD n = get2 ? get2(size, buffer.data()) : ::GetTempPathW(size, buffer.data());
  if (n == 0 || n >= size) return {};
  buffer.resize(n);
  return path(buffer);
}

// The profile's own, %LOCALAPPDATA%\Temp, made when missing.
path profile_temp() {
  PWSTR local = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
    return {};
  path dir = path(local) / L"Temp";
  ::CoTaskMemFree(local);
  ::CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

}  // namespace

std::filesystem::path temp_directory() {
  if (path dir = system_temp(); usable(dir)) return dir;
  if (path dir = profile_temp(); usable(dir)) return dir;
  return profile_temp();
}

}  // namespace keyloom
