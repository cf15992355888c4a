#pragma once

#include <optional>
#include <string>
#include <string_view>

// Copying, comparing and writing JSON recurse once per level of nesting, so a
// call is refused before anything is built when it nests deeper than this;
// the page's own calls nest two or three levels.
inline constexpr int kMaxNesting = 128;

// What one pass over JSON text finds without building a value.
struct JsonProbe {
  // The whole text is one JSON value.
  bool valid = false;
  // A container opens inside `kMaxNesting` others before the text ends or
  // stops being JSON.
  bool too_deep = false;
  // The string value of `member` when the text is an object that has it.
  std::optional<std::string> member;
};

// Reads `text` once, in time and memory linear in its length whatever its
// nesting.
JsonProbe probe_json(std::string_view text, std::string_view member = {});
