#pragma once

#include "platform/shell.h"

// Installs the bridge in every web view the shell creates: the start-up
// script, the command channel, and the events the commands cause.
platform::WebViewSetup attach_bridge();
