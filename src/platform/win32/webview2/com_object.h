#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace platform {

// The IUnknown part of a COM object of the program's that offers one interface.
template <typename Interface, const IID& kInterfaceId>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kInterfaceId)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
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
  std::atomic<ULONG> references_{1};
};

// A new object holding the caller's one reference.
template <typename Interface, typename Object, typename... Args>
Microsoft::WRL::ComPtr<Interface> make_com_object(Args&&... args) {
  Microsoft::WRL::ComPtr<Interface> object;
  object.Attach(new Object(std::forward<Args>(args)...));
  return object;
}

// One of WebView2's event and completion handlers, answered by a function:
// each of those interfaces is IUnknown and one Invoke method.
template <typename Interface, const IID& kInterfaceId,
          typename Method = decltype(&Interface::Invoke)>
class ComHandler;

template <typename Interface, const IID& kInterfaceId, typename... Args>
class ComHandler<Interface, kInterfaceId, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface, kInterfaceId> {
 public:
  explicit ComHandler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::function<HRESULT(Args...)> function_;
};

template <typename Interface, const IID& kInterfaceId, typename Function>
Microsoft::WRL::ComPtr<Interface> make_handler(Function function) {
  return make_com_object<Interface, ComHandler<Interface, kInterfaceId>>(std::move(function));
}

}  // namespace platform
