// The build step's table, checked against the fixture page it was made from
// and against the reference Brotli decoder called directly, without the
// asset server's own decoding.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assets/asset_bundle.h"
#include "fixture_files.h"

namespace fs = std::filesystem;

namespace {

TEST(EmbeddedBundle, HoldsEveryFileOfThePageAtAnyDepth) {
  std::set<std::string> files;
  const fs::path root = TALVO_ASSET_FIXTURE_DIR;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      const std::u8string relative = item.path().lexically_relative(root).generic_u8string();
      files.insert("/" + std::string(relative.begin(), relative.end()));
    }
  }
  std::set<std::string> keys;
  for (const AssetEntry& entry : embedded_bundle()) keys.emplace(entry.key);
  EXPECT_EQ(keys, files);
}

TEST(EmbeddedBundle, EachStreamDecodesWithTheReferenceDecoderToTheOriginalBytes) {
  for (const AssetEntry& entry : embedded_bundle()) {
    SCOPED_TRACE(std::string(entry.key));
    if (entry.storage == AssetStorage::as_is) {
      EXPECT_EQ(std::vector<std::uint8_t>(entry.stream.begin(), entry.stream.end()),
                fixture_file(std::string(entry.key)));
      EXPECT_EQ(entry.original_size, entry.stream.size());
      continue;
    }
    std::vector<std::uint8_t> bytes(entry.original_size + 1);
    std::size_t size = bytes.size();
    ASSERT_EQ(
        BrotliDecoderDecompress(entry.stream.size(), entry.stream.data(), &size, bytes.data()),
        BROTLI_DECODER_RESULT_SUCCESS);
    bytes.resize(size);
    EXPECT_EQ(bytes, fixture_file(std::string(entry.key)));
    EXPECT_EQ(entry.original_size, bytes.size());
  }
}

}  // namespace
