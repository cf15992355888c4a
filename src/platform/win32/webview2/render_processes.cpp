#include "render_processes.h"

#include <windows.h>
#include <wrl/client.h>

namespace platform {

using Microsoft::WRL::ComPtr;

bool end_render_processes(ICoreWebView2Environment* environment) {
  // Asked by its id: mingw-w64 knows no ids of the SDK's interfaces by type.
  ComPtr<ICoreWebView2Environment8> listing;
  ComPtr<ICoreWebView2ProcessInfoCollection> processes;
  UINT32 count = 0;
  if (!environment ||
      FAILED(environment->QueryInterface(IID_ICoreWebView2Environment8,
                                         reinterpret_cast<void**>(listing.GetAddressOf()))) ||
      FAILED(listing->GetProcessInfos(&processes)) || FAILED(processes->get_Count(&count))) {
    return false;
  }
  bool ended = false;
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<ICoreWebView2ProcessInfo> process;
    COREWEBVIEW2_PROCESS_KIND kind{};
    INT32 id = 0;
    if (FAILED(processes->GetValueAtIndex(index, &process)) || FAILED(process->get_Kind(&kind)) ||
        kind != COREWEBVIEW2_PROCESS_KIND_RENDERER || FAILED(process->get_ProcessId(&id))) {
      continue;
    }
    HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (!handle) continue;
    if (TerminateProcess(handle, 1)) ended = true;
    CloseHandle(handle);
  }
  return ended;
}

}  // namespace platform
