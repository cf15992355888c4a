#include "semantic_version.h"

#include <charconv>

namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated, non-empty identifiers of letters, digits and hyphens.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A number without sign or leading zero, consumed from the front of `text`.
bool take_number(std::string_view& text, std::uint64_t& out) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  const std::size_t length = static_cast<std::size_t>(stop - text.data());
  if (error != std::errc{} || length == 0 || (length > 1 && text[0] == '0')) return false;
  text.remove_prefix(length);
  return true;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const Error bad{"invalid version \"" + std::string(text) + "\""};
  SemanticVersion version;
  std::string_view rest = text;
  if (!take_number(rest, version.major) || !take_char(rest, '.') ||
      !take_number(rest, version.minor) || !take_char(rest, '.') ||
      !take_number(rest, version.patch)) {
    return bad;
  }
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build)) return bad;
    rest = rest.substr(0, plus);
  }
  if (take_char(rest, '-')) {
    version.pre_release = std::string(rest);
    if (!valid_identifiers(version.pre_release)) return bad;
    rest = {};
  }
  if (!rest.empty()) return bad;
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}
