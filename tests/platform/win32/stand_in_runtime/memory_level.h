#pragma once

#include <windows.h>

namespace stand_in {

// A new reference to an object that answers for `owner` as ICoreWebView2_19
// and notes each memory usage target level the program sets; every other
// method of that interface answers E_NOTIMPL.
void* memory_level_interface(IUnknown* owner);

}  // namespace stand_in
