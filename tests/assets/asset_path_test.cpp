#include "assets/asset_path.h"

#include <gtest/gtest.h>

#include "assets/asset_server.h"
#include "assets/asset_utf8.h"

namespace {

// An address under the page origin of this build.
std::string at(std::string_view rest) { return std::string(kPageOrigin) + std::string(rest); }

TEST(AssetKey, JoinsTheSegmentsThatCount) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "/index.html"},
      {"assets/index-A.js", "/assets/index-A.js"},
      {"assets//index-A.js", "/assets/index-A.js"},
      {"assets\\index-A.js", "/assets/index-A.js"},
      {"/./assets/./index-A.js/", "/assets/index-A.js"},
      {"assets/../index.html", "/assets/../index.html"},
      {"..", "/.."},
      {"...", "/..."},
      {"", "/"},
      {"/\\./", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

TEST(RequestedPath, CutsStripsAndDecodes) {
  const std::pair<std::string, std::string_view> cases[] = {
      {at("/a/b.js?x=1"), "a/b.js"},
      {at("/a#b?c"), "a"},
      {at("/a/"), "a"},
      {at("/a//"), "a/"},
      // Only one leading "/" goes, and only after the emptiness check.
      {at("//"), ""},
      {at("///x"), "//x"},
      {at("/%2F"), "/"},
      {at("/a%3Fb"), "a?b"},
      {at("/%"), "%"},
      {at("/%4"), "%4"},
      {at("/%41%4a%4A"), "AJJ"},
      {at("?x"), "index.html"},
      {"TALVO://LOCALHOST/a", "index.html"},
      {"other://localhost/a", "index.html"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(requested_path(url), path) << url;
}

TEST(ValidUtf8, ReplacesEachMaximalBadSubsequence) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x8D\x85", "\xF0\x9F\x8D\x85"},  // a four-byte character
      {"\xE9", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"\xE2\x82", "\xEF\xBF\xBD"},  // cut short at the end
      {"\xE2\x82"
       "a",
       "\xEF\xBF\xBD"
       "a"},  // cut short before ASCII
      {"\xF0\x9F\x8D"
       "\xC3\xA9",
       "\xEF\xBF\xBD\xC3\xA9"},
      {"\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // lone continuation bytes
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(to_valid_utf8(bytes), text) << testing::PrintToString(bytes);
  }
}

}  // namespace
