#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "assets/asset_server.h"
#include "fixture_files.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers expected_headers(const std::string& type) {
  return {{"Content-Type", type}, {"Access-Control-Allow-Origin", "talvo://localhost"}};
}

// Requests against the fixture page that the build step embedded in this test.
TEST(ServeAsset, AnswersEveryRequestUnderThePageOrigin) {
  struct Case {
    std::string url;
    std::string served;  // the fixture file answered
    std::string type;
  };
  const Case cases[] = {
      {"talvo://localhost/", "/index.html", "text/html"},
      {"talvo://localhost", "/index.html", "text/html"},
      {"talvo://localhost/index.html", "/index.html", "text/html"},
      {"talvo://localhost//", "/index.html", "text/html"},
      // The path as given, then with ".html", then with "/index.html", each
      // before the start page: docs.html lies beside docs/index.html.
      {"talvo://localhost/index", "/index.html", "text/html"},
      {"talvo://localhost/docs", "/docs.html", "text/html"},
      {"talvo://localhost/docs/", "/docs.html", "text/html"},
      {"talvo://localhost/docs.html", "/docs.html", "text/html"},
      {"talvo://localhost/docs/index", "/docs/index.html", "text/html"},
      {"talvo://localhost/docs/index.html", "/docs/index.html", "text/html"},
      {"talvo://localhost/docs/index/", "/docs/index.html", "text/html"},
      {"talvo://localhost/assets/index-Fixture1.js?v=2#top", "/assets/index-Fixture1.js",
       "text/javascript"},
      {"talvo://localhost/assets/index-Fixture1.js#top?v=2", "/assets/index-Fixture1.js",
       "text/javascript"},
      {"talvo://localhost/assets/", "/index.html", "text/html"},
      // Content decides over the extension, except for ".svg".
      {"talvo://localhost/nothing.js", "/index.html", "text/html"},
      {"talvo://localhost/nothing.svg", "/index.html", "image/svg+xml"},
      {"talvo://localhost/vite.svg", "/vite.svg", "image/svg+xml"},
      {"talvo://localhost/%76ite.svg", "/vite.svg", "image/svg+xml"},
      {"talvo://localhost/assets\\index-Fixture2.css", "/assets/index-Fixture2.css", "text/css"},
      {"talvo://localhost/assets//index-Fixture2.css", "/assets/index-Fixture2.css", "text/css"},
      {"talvo://localhost/./assets/./index-Fixture2.css", "/assets/index-Fixture2.css", "text/css"},
      // ".." is kept in the key and finds nothing, also when percent-encoded.
      {"talvo://localhost/assets/../vite.svg", "/index.html", "image/svg+xml"},
      {"talvo://localhost/%2E%2E/vite.svg", "/index.html", "image/svg+xml"},
      {"talvo://localhost/fireplace.gif", "/fireplace.gif", "image/gif"},
      {"talvo://localhost/fireplace.mp3", "/fireplace.mp3", "audio/mpeg"},
      {"talvo://localhost/work_end.mp3", "/work_end.mp3", "audio/mpeg"},
      {"talvo://localhost/break_end.mp3", "/break_end.mp3", "audio/mpeg"},
      {"talvo://localhost/data.json", "/data.json", "application/json"},
      {"talvo://localhost/empty.txt", "/empty.txt", "text/plain"},
      {"talvo://localhost/sp%20ace.txt", "/sp ace.txt", "text/plain"},
      {"talvo://localhost/caf%C3%A9.txt", "/café.txt", "text/plain"},
      // A bad UTF-8 byte becomes U+FFFD and so names no file.
      {"talvo://localhost/caf%E9.txt", "/index.html", "text/html"},
      {"talvo://localhost/%zz", "/index.html", "text/html"},
      {"talvo://localhost/logo.svg", "/logo.svg", "image/svg+xml"},
      // Not under the page origin.
      {"https://elsewhere.example/vite.svg", "/index.html", "text/html"},
      {"talvo://localhostvite.svg", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const AssetResponse response = serve_asset(c.url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.headers, expected_headers(c.type));
    EXPECT_EQ(response.body, fixture_file(c.served));
  }
}

TEST(ServeAsset, ReadsHtmlAsUtf8Text) {
  // Also when found through the ".html" step rather than by its own name.
  for (const char* url : {"talvo://localhost/legacy.html", "talvo://localhost/legacy"}) {
    SCOPED_TRACE(url);
    const AssetResponse response = serve_asset(url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.body, bytes_of("<p>caf\xEF\xBF\xBD in Latin-1</p>\n"));
  }
}

std::string brotli(std::string_view text) {
  std::string stream(BrotliEncoderMaxCompressedSize(text.size()) + 1, '\0');
  std::size_t size = stream.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(stream.data()));
  stream.resize(size);
  return stream;
}

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Streams that fail to decode count as absent, so only a missing or broken
// start page makes a request fail.
TEST(ServeAsset, FailsOnlyWhenTheStartPageCannotBeFound) {
  const std::string page = "<html><body>start</body></html>";
  const std::string good = brotli(page);
  const std::string script = brotli("let x = 1;");
  const std::string truncated = script.substr(0, script.size() - 1);
  const std::string trailing = script + "x";
  const std::string garbage = "not a brotli stream";

  const AssetEntry healthy[] = {
      {"/index.html", as_bytes(good)},
      {"/truncated.js", as_bytes(truncated)},
      {"/trailing.js", as_bytes(trailing)},
      {"/garbage.js", as_bytes(garbage)},
  };
  const AssetEntry no_start_page[] = {{"/app.js", as_bytes(script)}};
  const AssetEntry broken_start_page[] = {{"/index.html", as_bytes(garbage)}};

  struct Case {
    std::string what;
    AssetBundle bundle;
    std::string url;
    int status;
    std::string type;
    std::string body;
  };
  const Case cases[] = {
      {"truncated stream", healthy, "talvo://localhost/truncated.js", 200, "text/html", page},
      {"bytes after the stream", healthy, "talvo://localhost/trailing.js", 200, "text/html", page},
      {"not a stream", healthy, "talvo://localhost/garbage.js", 200, "text/html", page},
      {"no start page", no_start_page, "talvo://localhost/missing", 500, "text/plain",
       "asset not found: missing"},
      {"no start page, origin", no_start_page, "talvo://localhost/", 500, "text/plain",
       "asset not found: index.html"},
      {"no start page, bad UTF-8", no_start_page, "talvo://localhost/a%FFb/", 500, "text/plain",
       "asset not found: a\xEF\xBF\xBD"
       "b"},
      {"broken start page", broken_start_page, "talvo://localhost/index.html", 500, "text/plain",
       "asset not found: index.html"},
      {"empty table", {}, "talvo://localhost/x?y", 500, "text/plain", "asset not found: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AssetResponse response = serve_asset(c.bundle, c.url);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headers, expected_headers(c.type));
    EXPECT_EQ(response.body, bytes_of(c.body));
  }
}

// A stream longer than its recorded size still decodes whole.
TEST(FindAsset, GrowsItsBufferBeyondTheFirstSize) {
  const std::string text(100'000, 'a');
  const std::string stream = brotli(text);
  const AssetEntry entries[] = {{"/a.txt", as_bytes(stream), 10}, {"/b.txt", as_bytes(stream)}};
  for (std::string_view key : {"/a.txt", "/b.txt"}) {
    const auto bytes = find_asset(entries, key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, bytes_of(text)) << key;
  }
  EXPECT_FALSE(find_asset(entries, "/A.txt").has_value());
  EXPECT_FALSE(find_asset(entries, "a.txt").has_value());
}

}  // namespace
