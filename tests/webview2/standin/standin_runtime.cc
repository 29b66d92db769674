// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the
// Windows tests under Wine: it offers the runtime's export and answers as
// the runtime would, checking on the way what the program hands it. Every
// check it makes goes to the report file named by KEYLOOM_STANDIN_REPORT
// as "ok NAME" or "FAIL NAME: detail"; the test reads it.
// KEYLOOM_STANDIN_VERSION sets the version it claims (default 120.0.2210.91).
// KEYLOOM_STANDIN_ENVIRONMENT_FAILS makes the environment's creation fail.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "standin/report.h"
#include "standin/session.h"
#include "webview2/com-win32.h"
#include "webview2/webview2-win32.h"

using namespace keyloom::webview2;  // NOLINT: the test DLL's one namespace

namespace {

std::wstring text_of(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"" : text;
  CoTaskMemFree(text);
  return copy;
}

// What a runtime reads from the host's options object.
void check_options(IUnknown* options) {
  ComPtr<ICoreWebView2EnvironmentOptions> base;
  ComPtr<ICoreWebView2EnvironmentOptions4> schemes;
  standin::check("options.base",
                 options != nullptr && SUCCEEDED(options->QueryInterface(
                                           ICoreWebView2EnvironmentOptions::iid, &base)));
  standin::check("options.schemes",
                 options != nullptr && SUCCEEDED(options->QueryInterface(
                                           ICoreWebView2EnvironmentOptions4::iid, &schemes)));
  if (!base || !schemes) return;
  LPWSTR text = nullptr;
  base->get_AdditionalBrowserArguments(&text);
  standin::check("options.no_browser_arguments", text == nullptr);
  CoTaskMemFree(text);
  base->get_TargetCompatibleBrowserVersion(&text);
  const std::wstring target = text_of(text);
  standin::check("options.target_version", !target.empty(), standin::utf8(target));

  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  const HRESULT hr = schemes->GetCustomSchemeRegistrations(&count, &list);
  standin::check("scheme.one_registration", SUCCEEDED(hr) && count == 1 && list != nullptr);
  if (FAILED(hr) || count != 1 || list == nullptr) return;
  ICoreWebView2CustomSchemeRegistration* scheme = list[0];
  LPWSTR name = nullptr;
  scheme->get_SchemeName(&name);
  standin::check("scheme.name", text_of(name) == L"keyloom");
  BOOL secure = FALSE;
  BOOL authority = FALSE;
  scheme->get_TreatAsSecure(&secure);
  scheme->get_HasAuthorityComponent(&authority);
  standin::check("scheme.secure_with_authority", secure == TRUE && authority == TRUE);
  UINT32 origins = 0;
  LPWSTR* allowed = nullptr;
  scheme->GetAllowedOrigins(&origins, &allowed);
  standin::check("scheme.allowed_origin", origins == 1 && allowed != nullptr &&
                                              std::wstring(allowed[0]) == L"keyloom://app");
  for (UINT32 i = 0; i < origins; ++i) CoTaskMemFree(allowed[i]);
  CoTaskMemFree(allowed);
  scheme->Release();
  CoTaskMemFree(list);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_POINTER;
  standin::check("start.forwards_to_a_running_instance", check_running_instance);
  standin::check("start.fixed_folder", runtime_type == 1, std::to_string(runtime_type));
  const std::wstring folder = user_data_folder == nullptr ? L"" : user_data_folder;
  standin::check("start.user_data_folder",
                 folder.size() > 3 && folder[1] == L':' &&
                     folder.find(L"com.lumox.keyloom") != std::wstring::npos,
                 standin::utf8(folder));
  check_options(options);
  ComPtr<ICoreWebView2Environment> environment = standin::make_environment();
  // The window closes before the runtime answers.
  const bool close_first = standin::scenario_is(L"close_before_environment");
  if (close_first) standin::close_program_windows();
  done->AddRef();
  standin::post_to_message_loop([done, environment] {
    // KEYLOOM_STANDIN_ENVIRONMENT_FAILS: the runtime's answer is that code
    // (hex), as when it cannot make the user-data folder.
    const std::wstring code = standin::variable(L"KEYLOOM_STANDIN_ENVIRONMENT_FAILS", L"");
    if (!code.empty()) {
      done->Invoke(static_cast<HRESULT>(std::wcstoul(code.c_str(), nullptr, 16)), nullptr);
    } else {
      done->Invoke(environment ? S_OK : E_OUTOFMEMORY, environment.Get());
    }
    done->Release();
  });
  if (close_first)
    standin::post_to_message_loop([] { standin::note("closed before environment"); });
  return S_OK;
}
