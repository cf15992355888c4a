#pragma once

#include <windows.h>

#include "WebView2.h"
#include "support/result.h"

namespace platform {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* on_created);

// WebView2Loader.dll from the program's own folder, once it has found an
// installed WebView2 Runtime. The error says which of the two is missing.
Result<CreateEnvironment> load_webview2();

// What the user is told when the web view cannot start at all.
inline constexpr wchar_t kMissingRuntimeMessage[] =
    L"Talvo Pomodoro shows its timer with the Microsoft Edge WebView2 Runtime, which is not "
    L"installed on this computer.\n\n"
    L"Install the Evergreen WebView2 Runtime from Microsoft "
    L"(https://developer.microsoft.com/microsoft-edge/webview2/), then start Talvo Pomodoro "
    L"again.";

}  // namespace platform
