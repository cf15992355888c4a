#pragma once

#include <string>
#include <string_view>

// The bytes as UTF-8 text: each maximal invalid subsequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
