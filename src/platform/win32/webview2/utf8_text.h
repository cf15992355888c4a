#pragma once

#include <string>
#include <string_view>

namespace platform {

// The UTF-16 the Windows API gives as UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_text(std::wstring_view wide);

}  // namespace platform
