#include "platform/gtk/webkit/sound_extension/sound_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// A sounds' file stand-in: numbered bytes in an anonymous file.
class SoundStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd_ = memfd_create("program", MFD_CLOEXEC);
    ASSERT_GE(fd_, 0);
    for (int i = 0; i < 10'000; ++i) content_.push_back(static_cast<char>(i % 251));
    ASSERT_EQ(write(fd_, content_.data(), content_.size()), static_cast<ssize_t>(content_.size()));
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  std::string bytes_of(const SoundStore& store, std::string_view key) {
    const auto found = store.find(key);
    if (!found) return "<none>";
    return std::string(reinterpret_cast<const char*>(found->data()), found->size());
  }

  int fd_ = -1;
  std::string content_;
};

TEST_F(SoundStoreTest, FindsEachFileWhereTheProgramSaysItLies) {
  auto store = map_stored_files(
      fd_, 10'000, {{"/a.mp3", 0, 100}, {"/b.mp3", 9'000, 1'000}, {"/empty", 10'000, 0}});
  ASSERT_TRUE(store) << store.error();
  // The store reads on once the descriptor is closed.
  close(fd_);
  fd_ = -1;
  EXPECT_EQ(bytes_of(*store, "/a.mp3"), content_.substr(0, 100));
  EXPECT_EQ(bytes_of(*store, "/b.mp3"), content_.substr(9'000));
  EXPECT_EQ(bytes_of(*store, "/empty"), "");
  EXPECT_EQ(bytes_of(*store, "/A.mp3"), "<none>");
  EXPECT_EQ(bytes_of(*store, "/index.html"), "<none>");
}

TEST_F(SoundStoreTest, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::vector<StoredFile> files;
    std::uint64_t expected_size;
    bool descriptor_gone;
    const char* error;
  };
  const Case cases[] = {
      {"a file past the end",
       {{"/a.mp3", 9'999, 2}},
       10'000,
       false,
       "/a.mp3 lies outside the sounds' file"},
      {"an offset past the end",
       {{"/a.mp3", 10'001, 0}},
       10'000,
       false,
       "/a.mp3 lies outside the sounds' file"},
      {"an overflowing size",
       {{"/a.mp3", 1, ~0ULL}},
       10'000,
       false,
       "/a.mp3 lies outside the sounds' file"},
      // Another file than the one the program measured, such as the program
      // replaced under its running copy.
      {"a file of another size",
       {},
       10'001,
       false,
       "the sounds' file received has 10000 bytes, the program said 10001"},
      {"a descriptor that is gone",
       {},
       10'000,
       true,
       "cannot read the sounds' file: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = fd_;
    if (c.descriptor_gone) {
      fd = dup(fd_);
      close(fd);
    }
    auto store = map_stored_files(fd, c.expected_size, c.files);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), c.error);
  }
}

TEST_F(SoundStoreTest, RefusesWhatIsNotARegularFileWithContent) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  auto from_pipe = map_stored_files(ends[0], 0, {});
  close(ends[0]);
  close(ends[1]);
  ASSERT_FALSE(from_pipe);
  EXPECT_EQ(from_pipe.error(), "the sounds' file is not a regular file with content");

  const int empty = memfd_create("empty", MFD_CLOEXEC);
  auto store = map_stored_files(empty, 0, {});
  close(empty);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error(), "the sounds' file is not a regular file with content");
}

}  // namespace
}  // namespace platform
