#include "asset_utf8.h"

#include "support/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = next_utf8(bytes.substr(i));
    if (step.code_point) {
      out.append(bytes.substr(i, step.length));
    } else {
      out += kReplacement;  // the byte that broke the sequence starts afresh
    }
    i += step.length;
  }
  return out;
}
