#pragma once

#include <string>
#include <string_view>

#include "assets/asset_server.h"

namespace platform {

// The response headers of an answer as the web view takes them: one
// "Name: value" line each, joined by CR LF.
std::string header_lines(const AssetResponse& response);

// The reason phrase of the statuses the asset server answers with.
std::string_view reason_phrase(int status);

}  // namespace platform
