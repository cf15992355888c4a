#include "utf8.h"

Utf8Step next_utf8(std::string_view bytes) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // The number of continuation bytes, and the bounds of the first one that
  // exclude overlong forms, surrogates and code points above U+10FFFF.
  std::size_t continuations = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    if (k >= bytes.size() || byte(k) < low || byte(k) > high) return {std::nullopt, k};
    code_point = (code_point << 6) | (byte(k) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, continuations + 1};
}
