/*
 * Finds the WebView2 library to load by trying a named folder, the recorded installations and the
 * loader beside the program, in that order. find_runtime reaches the system only through the
 * functions and values in SearchInputs, which system_search_inputs fills from the environment, the
 * registry and the program's own path. A named folder is binding: when it holds no runtime the
 * search fails there. Version comparison stands apart and takes no part in the choice.
 */
#include "webview2/runtime_search-win32.h"

#include <shobjidl.h>

#include <cwctype>
#include <utility>
#include <vector>

#include "platform/win32/wide_text-win32.h"
#include "webview2/messages.h"

namespace keyloom::webview2 {
namespace {

// Far beyond any real folder name; a longer value is not a path we can use.
constexpr DWORD kMaxTextBytes = 64 * 1024;

// True for two equal leading separators (a UNC path) or a drive letter, colon and separator.
// "C:runtime" and "\runtime" are not absolute here, since both still depend on a current drive or
// folder.
bool is_absolute(std::wstring_view path) {
  if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && path[0] == path[1]) return true;
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
         (path[2] == L'\\' || path[2] == L'/');
}

// Stops at three characters so that "C:\" keeps its backslash; "C:" alone would mean the current
// folder of that drive.
std::wstring without_trailing_separators(std::wstring path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

std::wstring join(const std::wstring& folder, const wchar_t* leaf) {
  return without_trailing_separators(folder) + L"\\" + leaf;
}

std::optional<std::wstring> registry_value(HKEY root, const wchar_t* key, const wchar_t* value,
                                           REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> text;
  DWORD type = 0;
  DWORD bytes = 0;
  // The first call asks only for type and size, so a value of another type or an oversized one is
  // turned down before any buffer is allocated.
  if (RegQueryValueExW(opened, value, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ && bytes <= kMaxTextBytes) {
    // One character more than reported, as stored text need not end in a null: 10 bytes give 5 + 1
    // characters and a size of 12. If the value outgrows this between the calls, the second call
    // fails and the result is nothing.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      // size now holds the bytes really read, which may include one or more terminating nulls;
      // they must go, or joined paths would contain them.
      buffer.resize(size / sizeof(wchar_t));
      while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
      text = std::move(buffer);
    }
  }
  RegCloseKey(opened);
  return text;
}

// The installation `root` records, while it records one at all.
std::optional<std::wstring> installed_folder(const SearchInputs& inputs, HKEY root) {
  // Version and folder stand under different keys, and both must be present and not empty for the
  // installation to count.
  const std::optional<std::wstring> version =
      inputs.registry_text(root, kStableClientKey, kVersionValue);
  if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
  std::optional<std::wstring> folder =
      inputs.registry_text(root, kStableRuntimeKey, kRuntimeFolderValue);
  if (!folder || folder->empty()) return std::nullopt;
  return folder;
}

// The folder the variable names, else the policy's (the loader reads the
// policy only when the variable is absent; an empty variable still counts).
std::optional<std::pair<std::wstring, std::string>> named_folder(const SearchInputs& inputs) {
  if (std::optional<std::wstring> folder = inputs.variable(kFolderVariable)) {
    // An empty variable names no folder but still keeps the policy from being read, so the search
    // goes on with the installed runtime.
    if (folder->empty()) return std::nullopt;
    return std::pair(*folder, std::string("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"));
  }
  // The root is the outer loop, so a machine-wide "*" wins over a user's entry for this very
  // program.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const std::wstring& name : inputs.policy_names) {
      std::optional<std::wstring> folder = inputs.policy_text(root, kFolderPolicyKey, name.c_str());
      if (folder && !folder->empty()) {
        return std::pair(*folder, std::string(root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU") + "\\" +
                                      win32::to_utf8(kFolderPolicyKey) + "\\" +
                                      win32::to_utf8(name));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

Result<RuntimeChoice, SearchFailure> find_runtime(const SearchInputs& inputs) {
  if (auto named = named_folder(inputs)) {
    const auto& [folder, by] = *named;
    // A relative folder counts from the program's folder, not the current one: "runtime" for a
    // program in C:\App becomes C:\App\runtime.
    const std::wstring base =
        is_absolute(folder) ? folder : join(inputs.program_folder, folder.c_str());
    const std::wstring library = join(base, kRuntimeLibrary);
    // No fallback here: the failure carries the name and folder, so the caller can tell a wrong
    // setting from a missing runtime.
    if (!inputs.is_file(library)) {
      return SearchFailure{folder_without_runtime(by, win32::to_utf8(library)), by, base};
    }
    return RuntimeChoice{RuntimeKind::kFixedFolder, library};
  }
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::optional<std::wstring> folder = installed_folder(inputs, root);
    if (!folder) continue;
    const std::wstring library = join(*folder, kRuntimeLibrary);
    // A recorded installation whose library is gone is passed over, and the next root gets its
    // turn.
    if (inputs.is_file(library)) return RuntimeChoice{RuntimeKind::kEvergreen, library};
  }
  const std::wstring loader = join(inputs.program_folder, kLoaderLibraryName);
  if (inputs.is_file(loader)) return RuntimeChoice{RuntimeKind::kLoaderLibrary, loader};
  return SearchFailure{no_runtime_found(), "", L""};
}

std::optional<int> compare_versions(std::wstring_view a, std::wstring_view b) {
  auto parse = [](std::wstring_view text) -> std::optional<std::vector<unsigned long>> {
    text = text.substr(0, text.find(L' '));
    std::vector<unsigned long> parts;
    while (true) {
      const std::size_t dot = text.find(L'.');
      const std::wstring_view part = text.substr(0, dot);
      // Refuses empty parts, as in "1..2" or a trailing dot. Nine digits at most keep the value
      // within a 32-bit unsigned long.
      if (part.empty() || part.size() > 9) return std::nullopt;
      unsigned long value = 0;
      for (wchar_t c : part) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
      }
      parts.push_back(value);
      if (dot == std::wstring_view::npos) break;
      text.remove_prefix(dot + 1);
    }
    if (parts.size() > 4) return std::nullopt;
    parts.resize(4, 0);
    return parts;
  };
  std::optional<std::vector<unsigned long>> left = parse(a);
  std::optional<std::vector<unsigned long>> right = parse(b);
  if (!left || !right) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    // The first differing part decides: "99.0" against "110.0" gives -1, where comparing as text
    // would say the opposite.
    if ((*left)[i] != (*right)[i]) return (*left)[i] < (*right)[i] ? -1 : 1;
  }
  return 0;
}

SearchInputs system_search_inputs() {
  SearchInputs inputs;
  inputs.variable = [](const wchar_t* name) -> std::optional<std::wstring> {
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A return of 0 means either absent or empty, and only the last error tells them apart, so
      // an old error must be cleared first.
      SetLastError(ERROR_SUCCESS);
      const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
      }
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.assign(n, L'\0');  // n counts the terminating null here
    }
    return std::nullopt;
  };
  inputs.registry_text = [](HKEY root, const wchar_t* key, const wchar_t* value) {
    return registry_value(root, key, value, KEY_WOW64_32KEY);
  };
  inputs.policy_text = [](HKEY root, const wchar_t* key, const wchar_t* value) {
    return registry_value(root, key, value, 0);
  };
  inputs.is_file = [](const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  std::wstring module(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // result is complete.
    if (n > 0 && n < module.size()) {
      module.resize(n);
      break;
    }
    // Without a path both the program folder and the file-name policy entry are left out.
    if (n == 0 || attempt == 3) {
      module.clear();
      break;
    }
    module.resize(module.size() * 4);  // 260, 1040, 4160, 16640: past the longest path
  }
  const std::size_t slash = module.find_last_of(L"\\/");
  inputs.program_folder = slash == std::wstring::npos ? std::wstring() : module.substr(0, slash);
  PWSTR model_id = nullptr;
  if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&model_id)) && model_id != nullptr) {
    inputs.policy_names.emplace_back(model_id);
  }
  // Freed on every route; CoTaskMemFree accepts null.
  CoTaskMemFree(model_id);
  if (slash != std::wstring::npos) inputs.policy_names.push_back(module.substr(slash + 1));
  inputs.policy_names.emplace_back(L"*");
  return inputs;
}

}  // namespace keyloom::webview2
