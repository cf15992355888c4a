#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <string>

#include "WebView2.h"

namespace platform {

// The options the web view's environment starts with: extra browser
// arguments, and the runtime version this SDK was made for.
Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    std::wstring browser_arguments);

}  // namespace platform
