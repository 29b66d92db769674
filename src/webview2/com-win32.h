// The little COM the window needs on top of its WebView2 declarations: a
// reference-counted object answering QueryInterface for a list of
// interfaces, and completion and event handlers made from a callable.
// Windows only; every object here is used on the UI thread only.
#pragma once

#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <new>
#include <utility>

#include "webview2/webview2-win32.h"

// The interfaces have no virtual destructor by design (see webview2-win32.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace keyloom::webview2 {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// Implements IUnknown for the interfaces `I...` (each has a static `iid`;
// the first also answers for IUnknown). Starts with one reference, which
// the creator owns.
template <class... I>
class ComObject : public I... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<First*>(this);
    } else {
      ((IsEqualIID(riid, I::iid) ? (*out = static_cast<I*>(this), true) : false) || ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  template <class F, class...>
  struct FirstOf {
    using type = F;
  };
  using First = typename FirstOf<I...>::type;
  std::atomic<ULONG> references_{1};
};

// `object` as interface T (by T's own IID), or null when it has none. The
// WRL helpers that find the IID by __uuidof do not know our declarations.
template <class T>
ComPtr<T> query(IUnknown* object) {
  ComPtr<T> result;
  if (object != nullptr)
    object->QueryInterface(T::iid, reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

// An owned reference for an out parameter.
template <class T, class U>
HRESULT copy_to(const ComPtr<T>& object, U** out) {
  if (out == nullptr) return E_POINTER;
  *out = object.Get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

// A handler interface (one `Invoke`) whose Invoke calls `function`.
template <class Interface, class Signature = decltype(&Interface::Invoke)>
class Callback;

template <class Interface, class... A>
class Callback<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(A...)> final
    : public ComObject<Interface> {
 public:
  explicit Callback(std::function<HRESULT(A...)> function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(A... args) override { return function_(args...); }

 private:
  std::function<HRESULT(A...)> function_;
};

// A new handler, or null when memory ran out (the call it is passed to then
// fails with E_POINTER, which the caller reports).
template <class Interface, class F>
ComPtr<Interface> make_callback(F&& function) {
  ComPtr<Interface> handler;
  handler.Attach(new (std::nothrow) Callback<Interface>(std::forward<F>(function)));
  return handler;
}

}  // namespace keyloom::webview2

#pragma GCC diagnostic pop
