// Starting the WebView2 environment from the runtime the search found: the
// runtime's DLL is loaded (for the rest of the process) and its export
// creates the environment with the program's options and user-data folder.
// The result arrives through the handler, on the UI thread's message loop.
// Call on the UI thread after CoInitializeEx(COINIT_APARTMENTTHREADED).
// Windows only.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "webview2/com-win32.h"
#include "webview2/runtime_search-win32.h"
#include "webview2/webview2-win32.h"

namespace keyloom::webview2 {

struct StartFailure {
  std::string message;
  bool runtime_missing = false;  // the runtime said it is not installed (or gone)
  long code = 0;                 // the runtime's HRESULT, when it gave one
};

Result<Ok, StartFailure> start_environment(
    const RuntimeChoice& runtime, const std::wstring& user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

// Whether a failure code of the runtime means it is not there.
bool means_runtime_missing(HRESULT code);

// %LOCALAPPDATA%\<identifier>: the web view keeps its data there (it makes
// its own EBWebView folder inside), out of the program's folder, which the
// installer replaces and the uninstaller removes.
Result<std::wstring> user_data_folder(std::string_view identifier);

// The options the environment is created with: no extra browser arguments
// or language, the runtime version the program is written against, and
// `scheme` registered as a secure scheme with an authority whose pages may
// send requests from `allowed_origin` (the app's own origin).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring_view scheme,
                                                                 std::wstring_view allowed_origin);

}  // namespace keyloom::webview2
