#include "asset_utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Continuation bytes and the bounds of the second byte that exclude
    // overlong forms, surrogates and code points above U+10FFFF.
    int continuations = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    bool complete = true;
    for (int k = 0; k < continuations; ++k, ++end) {
      const unsigned char next = end < bytes.size() ? static_cast<unsigned char>(bytes[end]) : 0;
      if (end >= bytes.size() || next < low || next > high) {
        complete = false;
        break;
      }
      low = 0x80;
      high = 0xBF;
    }
    if (complete) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;  // the offending byte starts afresh
    }
    i = end;
  }
  return out;
}
