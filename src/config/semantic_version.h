#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

// A version of the form MAJOR.MINOR.PATCH[-PRE][+BUILD].
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  bool operator==(const SemanticVersion&) const = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);
std::string to_string(const SemanticVersion& version);
