#include "standin/session.h"

#include <cstring>
#include <string>

#include "standin/report.h"

using namespace keyloom::webview2;  // NOLINT: the test DLL's one namespace

namespace standin {
namespace {

class Environment final : public ComObject<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR,
                                                      ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    if (version == nullptr) return E_POINTER;
    const std::wstring text = variable(L"KEYLOOM_STANDIN_VERSION", L"120.0.2210.91");
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *version = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*version == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*version, text.c_str(), bytes);
    return S_OK;
  }
};

}  // namespace

ComPtr<ICoreWebView2Environment> make_environment() {
  ComPtr<ICoreWebView2Environment> environment;
  environment.Attach(new Environment());
  return environment;
}

}  // namespace standin
