// Handing back the pages of stored files loses nothing: a file that lies in a
// read-only file mapping, as the embedded table does, reads the same
// afterwards.
#include "assets/stored_pages.h"

#include <brotli/encode.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fixture_files.h"

namespace {

TEST(StoredPages, FilesReadTheSameAfterTheirPagesAreHandedBack) {
  // Random bytes do not compress, so each stored form spans several pages; an
  // odd offset puts their ends inside pages shared with their neighbours.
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
    out.write(reinterpret_cast<const char*>(original.data()),
              static_cast<std::streamsize>(original.size()));
    out << std::string(kOffset, 'y');
  }
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const std::size_t length = size + original.size() + 2 * kOffset;
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto* bytes = static_cast<const std::uint8_t*>(mapped);

  const AssetEntry entries[] = {
      {"/sound.mp3", {bytes + kOffset, size}, original.size()},
      {"/picture.png", {bytes + kOffset + size, original.size()}, 0, AssetStorage::as_is},
      {"/before.txt", {bytes, kOffset}, 0, AssetStorage::as_is}};
  for (std::string_view key : {"/sound.mp3", "/picture.png"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(bytes_of(*find_asset(entries, key)), original);
  }
  // What a request holds is handed back on its own, too, as the web view lets
  // go of an answer.
  release_stored_pages(find_asset(entries, "/picture.png")->view());
  EXPECT_EQ(bytes_of(*find_asset(entries, "/picture.png")), original);
  release_stored_pages(entries);
  for (std::string_view key : {"/sound.mp3", "/picture.png"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(bytes_of(*find_asset(entries, key)), original);
  }
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[length - 1], 'y');

  munmap(mapped, length);
  std::filesystem::remove(file);
}

}  // namespace
