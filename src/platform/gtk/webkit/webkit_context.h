#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "sandbox_probe.h"

namespace platform {

// Picks the web view that a WebDriver session drives.
using AutomationTarget = std::function<WebKitWebView*()>;

// Starts finding out whether WebKit's sandbox can start for this user, to be
// answered when the context is made; none where the user has turned the
// sandbox off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS).
std::optional<SandboxProbe> start_sandbox_probe();

// The one web context of the program: the page origin's scheme answered from
// the embedded assets, the web process in WebKit's sandbox where `sandbox`
// found that it can start, and, in test builds, automation by WebDriver.
// Returns a new reference.
WebKitWebContext* make_web_context(std::optional<SandboxProbe> sandbox,
                                   AutomationTarget automation_target);

}  // namespace platform
