#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace platform {

// Picks the web view that a WebDriver session drives.
using AutomationTarget = std::function<WebKitWebView*()>;

// The one web context of the program: the page origin's scheme answered from
// the embedded assets, and, in test builds, automation by WebDriver.
// Returns a new reference.
WebKitWebContext* make_web_context(AutomationTarget automation_target);

}  // namespace platform
