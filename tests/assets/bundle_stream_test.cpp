// The build step's table, checked against the fixture page it was made from
// and against a Brotli decoder that is not ours: the brotli command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
      files.insert("/" + item.path().lexically_relative(root).generic_string());
    }
  }
  std::set<std::string> keys;
  for (const AssetEntry& entry : embedded_bundle()) keys.emplace(entry.key);
  EXPECT_EQ(keys, files);
}

TEST(EmbeddedBundle, EachStreamDecodesWithTheBrotliCommandToTheOriginalBytes) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("talvo_bundle_streams_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path stream = dir / "stream.br";
  const fs::path decoded = dir / "decoded";
  for (const AssetEntry& entry : embedded_bundle()) {
    SCOPED_TRACE(std::string(entry.key));
    std::ofstream(stream, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(entry.stream.data()),
               static_cast<std::streamsize>(entry.stream.size()));
    const std::string command = "brotli --decompress --force --stdout '" + stream.string() +
                                "' > '" + decoded.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(decoded, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, fixture_file(std::string(entry.key)));
    EXPECT_EQ(entry.original_size, bytes.size());
  }
  fs::remove_all(dir);
}

}  // namespace
