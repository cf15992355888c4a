#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to the UTF-16 the Windows API takes; invalid sequences become U+FFFD.
std::wstring wide_text(std::string_view utf8);

}  // namespace platform
