/*
 * Builds the options object that describes the program to the WebView2 runtime, and asks the
 * runtime's DLL to create an environment with it. make_environment_options wraps a scheme
 * registration in the options; start_environment loads the library, picks the export that fits its
 * kind and passes the options and handler on. The runtime reads the options back through the COM
 * getters, which hand out CoTaskMemAlloc copies that the reader frees.
 */
#include "webview2/environment-win32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <new>

#include "platform/win32/wide_text-win32.h"
#include "webview2/messages.h"

namespace keyloom::webview2 {
namespace {

// The runtime reads this to learn what the host was written against: the
// oldest runtime with every interface the window uses.
constexpr const wchar_t* kTargetRuntimeVersion = kMinimumRuntimeVersion;

// A CoTaskMemAlloc copy, which the caller of a getter frees; null for null.
HRESULT copy_out(const std::wstring* text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Success with a null string tells the reader that the option has no value.
  if (text == nullptr) return S_OK;
  // Counts the terminator: "ab" takes 3 characters, 6 bytes with the 2-byte wchar_t of Windows.
  // The memcpy copies the terminator along.
  const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text->c_str(), bytes);
  return S_OK;
}

// Describes one custom scheme to the runtime. The values are fixed at construction, so the setters
// answer E_NOTIMPL.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring scheme, std::wstring origin)
      : scheme_(std::move(scheme)), origin_(std::move(origin)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return copy_out(&scheme_, name);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    // On failure the caller sees a count of 0 and has no array to free, so it is released here and
    // the pointer cleared.
    if (HRESULT hr = copy_out(&origin_, *origins); FAILED(hr)) {
      CoTaskMemFree(*origins);
      *origins = nullptr;
      return hr;
    }
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  const std::wstring scheme_;
  const std::wstring origin_;
};

// One object behind two interfaces: a holder of the first reaches the scheme registrations through
// QueryInterface for the second, which ComObject answers from its interface list.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(ComPtr<ICoreWebView2CustomSchemeRegistration> scheme)
      : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(nullptr, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return copy_out(nullptr, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(&target_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (*registrations == nullptr) return E_OUTOFMEMORY;
    // The array entry is a reference of its own, which the caller releases besides freeing the
    // array. Without the AddRef, that release would take the one scheme_ holds.
    scheme_->AddRef();
    (*registrations)[0] = scheme_.Get();
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  const std::wstring target_ = kTargetRuntimeVersion;
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
};

}  // namespace

// Compares with wrapped HRESULTs, so a raw Win32 code does not match; start_environment tests its
// GetLastError value separately.
bool means_runtime_missing(HRESULT code) {
  return code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         code == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED) ||
         code == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

Result<Ok, StartFailure> start_environment(
    const RuntimeChoice& runtime, const std::wstring& user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  // make_callback and make_environment_options answer null when memory ran out, hence this
  // message.
  if (options == nullptr || done == nullptr) return StartFailure{no_memory_to_start()};
  // Its own folder first for the DLLs it needs, never the current directory.
  HMODULE module = LoadLibraryExW(runtime.library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    // Read at once, since the text conversions below may call functions that overwrite it.
    const DWORD code = GetLastError();
    return StartFailure{
        library_not_loaded(win32::to_utf8(runtime.library), win32::error_text(code)),
        code == ERROR_FILE_NOT_FOUND || code == ERROR_MOD_NOT_FOUND};
  }
  HRESULT result = E_FAIL;
  if (runtime.kind == RuntimeKind::kLoaderLibrary) {
    auto create = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentWithOptionsExport)));
    if (create == nullptr) {
      return StartFailure{library_lacks_export(win32::to_utf8(runtime.library),
                                               kCreateEnvironmentWithOptionsExport)};
    }
    // The null folder makes the loader look for the installed runtime by itself.
    result = create(nullptr, user_data_folder.c_str(), options, done);
  } else {
    auto create = reinterpret_cast<CreateEnvironmentInternalFn>(
        reinterpret_cast<void*>(GetProcAddress(module, kCreateEnvironmentInternalExport)));
    if (create == nullptr) {
      return StartFailure{
          library_lacks_export(win32::to_utf8(runtime.library), kCreateEnvironmentInternalExport)};
    }
    // The numeric value of RuntimeKind goes to the runtime as it is, so renumbering the enum would
    // change the call.
    result = create(true, static_cast<int>(runtime.kind), user_data_folder.c_str(), options, done);
  }
  // Covers only a start refused at once; the environment itself arrives later through done.
  if (FAILED(result)) {
    return StartFailure{environment_not_created(win32::hresult_text(result)),
                        means_runtime_missing(result), result};
  }
  return Ok{};
}

Result<std::wstring> user_data_folder(std::string_view identifier) {
  PWSTR local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  if (FAILED(hr) || local == nullptr) {
    // The path buffer is the caller's to free even when the call fails.
    if (local != nullptr) CoTaskMemFree(local);
    return Err(no_local_app_data(win32::hresult_text(hr)));
  }
  // Copied into a wstring before the buffer is freed. KF_FLAG_CREATE concerns the local app data
  // folder only; the subfolder named here is not created by this function.
  std::wstring folder = std::wstring(local) + L"\\" + win32::to_wide(identifier);
  CoTaskMemFree(local);
  return folder;
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring_view scheme,
                                                                 std::wstring_view allowed_origin) {
  ComPtr<ICoreWebView2CustomSchemeRegistration> registration;
  // Attach takes over the reference the new object starts with. Assigning the raw pointer would
  // add a second one that nobody releases.
  registration.Attach(new (std::nothrow)
                          SchemeRegistration(std::wstring(scheme), std::wstring(allowed_origin)));
  if (!registration) return nullptr;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  // The options keep their own reference to the registration, so it outlives the local ComPtr.
  options.Attach(new (std::nothrow) EnvironmentOptions(registration));
  return options;
}

}  // namespace keyloom::webview2
