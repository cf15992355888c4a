#include "asset_range.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Decimal digits; a number too large for 64 bits stands for the largest, which
// lies past the end of any file.
std::optional<std::uint64_t> number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The unit's name is not case-sensitive.
bool is_bytes_unit(std::string_view unit) {
  constexpr std::string_view kBytes = "bytes";
  return std::equal(unit.begin(), unit.end(), kBytes.begin(), kBytes.end(),
                    [](char a, char b) { return (a | 0x20) == b; });
}

}  // namespace

RangeAsked range_asked(std::string_view header, std::size_t size) {
  header = trimmed(header);
  const auto equals = header.find('=');
  if (equals == std::string_view::npos || !is_bytes_unit(header.substr(0, equals))) return {};
  const std::string_view bounds = header.substr(equals + 1);
  const auto dash = bounds.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view first_text = bounds.substr(0, dash);
  const std::string_view last_text = bounds.substr(dash + 1);
  const std::uint64_t file_size = size;

  if (first_text.empty()) {
    const auto suffix = number(last_text);
    if (!suffix) return {};
    if (*suffix == 0 || file_size == 0) return UnsatisfiableRange{};
    const std::uint64_t count = std::min(*suffix, file_size);
    return ByteRange{static_cast<std::size_t>(file_size - count), static_cast<std::size_t>(count)};
  }
  const auto first = number(first_text);
  if (!first) return {};
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    const auto given = number(last_text);
    if (!given || *given < *first) return {};
    last = *given;
  }
  if (*first >= file_size) return UnsatisfiableRange{};
  last = std::min(last, file_size - 1);
  return ByteRange{static_cast<std::size_t>(*first), static_cast<std::size_t>(last - *first + 1)};
}
