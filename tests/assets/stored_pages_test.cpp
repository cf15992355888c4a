// Handing back the pages of stored streams loses nothing: a stream that lies
// in a read-only file mapping, as the embedded table does, decodes to the same
// bytes afterwards.
#include "assets/stored_pages.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

TEST(StoredPages, StreamsDecodeTheSameAfterTheirPagesAreHandedBack) {
  // Random bytes do not compress, so the stream spans several pages; an odd
  // offset puts its ends inside pages shared with its neighbours.
  std::vector<std::uint8_t> original(5 * 4096 + 123);
  std::mt19937 random(7);
  for (auto& byte : original) byte = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(original.size()));
  std::size_t size = stream.size();
  ASSERT_TRUE(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, original.size(),
                                    original.data(), &size, stream.data()));
  stream.resize(size);

  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / ("talvo_stored_" + std::to_string(getpid()));
  constexpr std::size_t kOffset = 1001;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << std::string(kOffset, 'x');
    out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(size));
    out << std::string(kOffset, 'y');
  }
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::size_t length = size + 2 * kOffset;
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto* bytes = static_cast<const std::uint8_t*>(mapped);

  const AssetEntry entries[] = {{"/sound.mp3", {bytes + kOffset, size}, original.size()},
                                {"/before.txt", {bytes, kOffset}, 0}};
  ASSERT_EQ(find_asset(entries, "/sound.mp3"), original);
  release_stored_pages(entries);
  EXPECT_EQ(find_asset(entries, "/sound.mp3"), original);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[length - 1], 'y');

  munmap(mapped, length);
  std::filesystem::remove(file);
}

}  // namespace
