#include <gtest/gtest.h>

#include "config/http_address.h"
#include "config/semantic_version.h"

namespace {

TEST(SemanticVersion, ParsesAndPrintsValidVersions) {
  struct Case {
    std::string_view text;
    SemanticVersion expected;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0+build.5", {1, 0, 0, "", "build.5"}},
      {"1.0.0-rc-1+exp.sha.5114f85", {1, 0, 0, "rc-1", "exp.sha.5114f85"}},
  };
  for (const Case& c : cases) {
    const Result<SemanticVersion> got = parse_semantic_version(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.text;
    EXPECT_EQ(to_string(*got), c.text);
  }
}

TEST(SemanticVersion, RejectsMalformedText) {
  for (std::string_view text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-a..b", "1.0.0-a_b",
        "-1.0.0", "1.0.x", " 1.0.0", "1.0.0 ", "99999999999999999999.0.0"}) {
    const Result<SemanticVersion> got = parse_semantic_version(text);
    ASSERT_FALSE(got) << "accepted \"" << text << "\"";
    EXPECT_EQ(got.error(), "invalid version \"" + std::string(text) + "\"");
  }
}

TEST(HttpAddress, ParsesHttpAndHttpsAddresses) {
  struct Case {
    std::string_view text;
    HttpAddress expected;
  };
  const Case cases[] = {
      {"http://localhost:1420/", {"http", "localhost", 1420, "/"}},
      {"http://127.0.0.1:1420", {"http", "127.0.0.1", 1420, "/"}},
      {"HTTPS://Example.org/a/b?c", {"https", "example.org", 443, "/a/b?c"}},
      {"http://host", {"http", "host", 80, "/"}},
  };
  for (const Case& c : cases) {
    const Result<HttpAddress> got = parse_http_address(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(HttpAddress, RejectsOtherSchemesAndBrokenAuthorities) {
  for (std::string_view text :
       {"", "localhost:1420", "ftp://host/", "http://", "http://:80/", "http://host:/",
        "http://host:0/", "http://host:65536/", "http://host:12a/", "http://ho st/"}) {
    EXPECT_FALSE(parse_http_address(text)) << "accepted \"" << text << "\"";
  }
}

}  // namespace
