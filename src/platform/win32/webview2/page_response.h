#pragma once

#include <string>
#include <string_view>

#include "assets/asset_server.h"

namespace platform {

// The response headers of an answer as the web view takes them: one
// "Name: value" line each, joined by CR LF.
std::string header_lines(const AssetResponse& response);

// The reason phrase of a status: the standard one, or its class's for a
// status without one here.
std::string_view reason_phrase(int status);

}  // namespace platform
