// Where the WebView2 runtime is, found without Microsoft's loader library
// and by its rules: a fixed-version folder named by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or, when that variable is absent, by
// the administrator's policy BrowserExecutableFolder (per machine, then per
// user; the value named by the program's AppUserModelID, else its file
// name, else "*"); else the installed (Evergreen) runtime of the stable
// channel as its updater records it, per machine first, then per user, an
// installation counting only while its version "pv" is set and not
// 0.0.0.0; else Microsoft's loader library when one sits beside the
// program. The installer's check (packaging/windows/keyloom.nsi) follows
// the same rules. The search only reads: nothing is loaded or started here.
// Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace keyloom::webview2 {

// The stable channel's entry, read in the registry's 32-bit view.
inline constexpr const wchar_t* kStableRuntimeKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* kRuntimeFolderValue = L"EBWebView";
// Its version, where the updater records it; "0.0.0.0" once uninstalled.
inline constexpr const wchar_t* kStableClientKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* kVersionValue = L"pv";
inline constexpr const wchar_t* kFolderPolicyKey =
    L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder";
inline constexpr const wchar_t* kFolderVariable = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
// Relative to a runtime folder.
inline constexpr const wchar_t* kRuntimeLibrary = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
inline constexpr const wchar_t* kLoaderLibraryName = L"WebView2Loader.dll";

// The runtime's own export tells it how it was found.
enum class RuntimeKind {
  kEvergreen = 0,    // the installed runtime
  kFixedFolder = 1,  // a folder of its own (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER)
  kLoaderLibrary,    // Microsoft's loader library beside the program finds it
};

struct RuntimeChoice {
  RuntimeKind kind = RuntimeKind::kEvergreen;
  std::wstring library;  // the DLL to load, a full path
};

// What the search reads, passed in so that tests choose it.
struct SearchInputs {
  std::function<std::optional<std::wstring>(const wchar_t* name)> variable;
  // A REG_SZ value in the 32-bit view of `root` (where the runtime's
  // updater writes), and one in its own view (where policies are).
  std::function<std::optional<std::wstring>(HKEY root, const wchar_t* key, const wchar_t* value)>
      registry_text;
  std::function<std::optional<std::wstring>(HKEY root, const wchar_t* key, const wchar_t* value)>
      policy_text;
  // The names a policy value may have, in order: the AppUserModelID (when
  // the process has one), the program's file name, then "*".
  std::vector<std::wstring> policy_names;
  std::function<bool(const std::wstring& path)> is_file;
  std::wstring program_folder;  // the folder of the running program, no trailing backslash
};

struct SearchFailure {
  std::string message;  // where the search looked
  // What named a folder without a runtime in it (the variable or the
  // policy), empty when nothing did: then no runtime is installed.
  std::string named_by;
  std::wstring folder;
};

// The runtime to load, or why none was found.
Result<RuntimeChoice, SearchFailure> find_runtime(const SearchInputs& inputs);

// The inputs of this process: its environment, the registry, its own folder.
SearchInputs system_search_inputs();

// Compares two dotted version texts number by number ("110.0.1587.40"); a
// channel name after a blank ("120.0.1 beta") is ignored. Nothing when
// either is not such a text.
std::optional<int> compare_versions(std::wstring_view a, std::wstring_view b);

// The oldest runtime that registers the program's own URL scheme; an older
// one would show a blank window.
inline constexpr const wchar_t* kMinimumRuntimeVersion = L"110.0.1587.40";

}  // namespace keyloom::webview2
