#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// One step through UTF-8 text: the code point that `bytes` begins with and the
// bytes it takes; for a malformed sequence (a stray byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short) no code point,
// and the length of its longest valid beginning, at least 1.
struct Utf8Step {
  std::optional<char32_t> code_point;
  std::size_t length = 0;
};

// `bytes` must not be empty.
Utf8Step next_utf8(std::string_view bytes);
