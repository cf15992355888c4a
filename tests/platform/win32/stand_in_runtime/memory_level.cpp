#include "memory_level.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "WebView2.h"
#include "stand_in_web_view.h"

namespace stand_in {
namespace {

// The slot of a virtual method in its interface's table. The stand-in is
// built by GCC alone, whose pointer to a virtual method holds the slot's
// byte offset plus one.
template <typename Method>
std::size_t slot_of(Method method) {
  std::ptrdiff_t offset_plus_one = 0;
  static_assert(sizeof(Method) >= sizeof offset_plus_one);
  std::memcpy(&offset_plus_one, &method, sizeof offset_plus_one);
  return static_cast<std::size_t>(offset_plus_one - 1) / sizeof(void*);
}

const std::size_t kSetLevel = slot_of(&ICoreWebView2_19::put_MemoryUsageTargetLevel);

// A table as long as the interface's to the level's slot. Every method is
// called with its object first and returns an HRESULT; on x86-64 the
// caller clears any further arguments, so one stub answers them all.
struct TearOff {
  const void* const* table;
  IUnknown* owner;
  std::atomic<ULONG> references{1};
};

HRESULT STDMETHODCALLTYPE not_implemented(TearOff*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE query(TearOff* self, REFIID id, void** object) {
  if (IsEqualIID(id, IID_ICoreWebView2_19)) {
    ++self->references;
    *object = self;
    return S_OK;
  }
  return self->owner->QueryInterface(id, object);
}

ULONG STDMETHODCALLTYPE add_reference(TearOff* self) { return ++self->references; }

ULONG STDMETHODCALLTYPE release(TearOff* self) {
  const ULONG left = --self->references;
  if (left == 0) {
    self->owner->Release();
    delete self;
  }
  return left;
}

HRESULT STDMETHODCALLTYPE set_level(TearOff*, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
  note(level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW ? "memory level low"
                                                           : "memory level normal");
  return S_OK;
}

const void* const* level_table() {
  static const auto table = [] {
    static std::array<const void*, 512> slots;
    slots.fill(reinterpret_cast<const void*>(&not_implemented));
    slots[0] = reinterpret_cast<const void*>(&query);
    slots[1] = reinterpret_cast<const void*>(&add_reference);
    slots[2] = reinterpret_cast<const void*>(&release);
    slots.at(kSetLevel) = reinterpret_cast<const void*>(&set_level);
    return slots.data();
  }();
  return table;
}

}  // namespace

void* memory_level_interface(IUnknown* owner) {
  owner->AddRef();
  return new TearOff{level_table(), owner};
}

}  // namespace stand_in
