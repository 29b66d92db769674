// The stand-in runtime's event argument, request and response objects:
// plain records of what the host read and set.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "webview2/com-win32.h"

namespace standin {

using namespace keyloom::webview2;  // NOLINT: the test DLL's one namespace

// Gives the caller its own copy, allocated with CoTaskMemAlloc because COM callers free such
// strings with CoTaskMemFree. The size counts the terminator: "GET" takes 4 characters, which is 8
// bytes where wchar_t has 2.
inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

struct NavigationStarting final : ComObject<ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  // Starts FALSE, so TRUE after Invoke can only come from the handler's put_Cancel;
  // Session::navigation_allowed reads it there.
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
};

struct NewWindowRequested final : ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
  std::wstring uri;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
};

struct PermissionRequested final : ComObject<ICoreWebView2PermissionRequestedEventArgs> {
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_CAMERA;
  // DEFAULT until the handler decides, which lets step_refusals tell a denial from no answer.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
};

struct WebMessage final : ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring source;
  std::wstring text;
  // When false, TryGetWebMessageAsString fails as it does for a page that posted an object, while
  // get_WebMessageAsJson still returns text.
  bool is_string = true;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return copy_out(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return copy_out(text, out);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    if (!is_string) return E_INVALIDARG;
    return copy_out(text, out);
  }
};

struct ProcessFailed final : ComObject<ICoreWebView2ProcessFailedEventArgs> {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
};

struct Request final : ComObject<ICoreWebView2WebResourceRequest> {
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return copy_out(L"GET", out); }
};

// Filled in by Environment::CreateWebResourceResponse and read back through the fields by
// Session::step_resources, which casts the interface pointer to this type.
struct Response final : ComObject<ICoreWebView2WebResourceResponse> {
  ComPtr<IStream> content;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};

struct ResourceRequested final : ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    return copy_to(request, out);
  }
  // Kept in a ComPtr, so the response outlives the handler that set it and can be examined after
  // Invoke returns.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    response = value;
    return S_OK;
  }
};

struct MenuItem final : ComObject<ICoreWebView2ContextMenuItem> {
  std::wstring name;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return copy_out(name, out); }
  // The kind follows from the name alone: "separator" is a separator and each other name a
  // command, so a test sets up an item by its name.
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
    *out = name == L"separator" ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                                : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return S_OK;
  }
};

struct MenuItems final : ComObject<ICoreWebView2ContextMenuItemCollection> {
  // Concrete items rather than interface pointers, so the session can read the names that are left
  // after the handler ran.
  std::vector<ComPtr<MenuItem>> items;
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** out) override {
    if (index >= items.size()) return E_INVALIDARG;
    return copy_to(items[index], out);
  }
  // Later items move down by one: after index 0 goes from back, reload, cut, index 0 is reload. A
  // caller removing while it walks must go backwards or stay at the index.
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    // The index is unsigned, so this one comparison covers the whole range; index == size() is
    // refused and erase never gets end().
    if (index >= items.size()) return E_INVALIDARG;
    items.erase(items.begin() + index);
    return S_OK;
  }
};

struct MenuTarget final : ComObject<ICoreWebView2ContextMenuTarget> {
  // The one property the session varies: step_refusals plays the menu once with TRUE and once with
  // FALSE.
  BOOL editable = FALSE;
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* out) override {
    *out = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override {
    *out = editable;
    return S_OK;
  }
};

// The handler gets the same items object that the session holds, so removals made through
// get_MenuItems show in items afterwards.
struct ContextMenuRequested final : ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
  ComPtr<MenuItems> items;
  ComPtr<MenuTarget> target;
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    return copy_to(items, out);
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    return copy_to(target, out);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
};

}  // namespace standin
