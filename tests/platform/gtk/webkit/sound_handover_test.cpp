#include "platform/gtk/webkit/sound_handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// Sounds in the test program's read-only image, as the program's own lie in
// its image.
constexpr std::uint8_t kChime[] = {0xff, 0xfb, 1, 2, 3, 4, 5};
constexpr std::uint8_t kFire[5000] = {0xff, 0xf3, 9};

constexpr const char* kProgram = "/proc/self/exe";

std::vector<NamedSound> image_sounds() { return {{"/chime.mp3", kChime}, {"/fire.mp3", kFire}}; }

std::string read_at(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  EXPECT_EQ(pread(fd, bytes.data(), size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
  return bytes;
}

std::string as_text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Each file handed finds each sound where the handover says it lies.
void expect_sounds_in(int fd, const SoundHandover& handover) {
  ASSERT_EQ(handover.files.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const NamedSound sound = image_sounds()[i];
    const StoredFile& file = handover.files[i];
    EXPECT_EQ(file.key, sound.key);
    EXPECT_EQ(read_at(fd, file.offset, file.size), as_text(sound.bytes)) << file.key;
  }
  struct stat status {};
  ASSERT_EQ(fstat(fd, &status), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), handover.file_size);
}

TEST(SoundHandover, AProgramTheUserMayChangeHandsASealedReadOnlyCopyOfItsSounds) {
  SoundHandover handover = plan_sound_handover(image_sounds(), kProgram, true);
  ASSERT_EQ(handover.error, "");
  ASSERT_TRUE(handover.sealed);
  EXPECT_EQ(open_handed_file(handover, kProgram).error(), "the sounds' copy is not made");
  auto sealed = seal_sounds(image_sounds(), {handover.file_size, handover.files});
  ASSERT_TRUE(sealed) << sealed.error();
  handover.sealed_fd = *sealed;
  // Each sound from a page of its own.
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(handover.files[0].offset, 0u);
  EXPECT_EQ(handover.files[1].offset, page);
  EXPECT_EQ(handover.file_size, page + (sizeof kFire + page - 1) / page * page);

  auto fd = open_handed_file(handover, kProgram);
  ASSERT_TRUE(fd) << fd.error();
  expect_sounds_in(*fd, handover);
  EXPECT_EQ(fcntl(*fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(*fd, F_GET_SEALS), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  // Not the program's file.
  struct stat handed {
  }, program{};
  ASSERT_EQ(fstat(*fd, &handed), 0);
  ASSERT_EQ(stat(kProgram, &program), 0);
  EXPECT_NE(handed.st_ino, program.st_ino);

  // Nothing changes it: not through the handed descriptor, nor through one
  // opened for writing, nor by unsealing.
  EXPECT_EQ(write(*fd, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0), MAP_FAILED);
  const int writable = open(("/proc/self/fd/" + std::to_string(*fd)).c_str(), O_RDWR);
  ASSERT_GE(writable, 0);
  EXPECT_EQ(pwrite(writable, "x", 1, 0), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(ftruncate(writable, 1), -1);
  EXPECT_EQ(ftruncate(writable, 1 << 20), -1);
  EXPECT_EQ(fcntl(writable, F_ADD_SEALS, 0), -1);
  EXPECT_EQ(read_at(*fd, 0, sizeof kChime), as_text(kChime));
  close(writable);
  close(*fd);
  close(handover.sealed_fd);
}

TEST(SoundHandover, AProgramTheUserCannotChangeHandsItsOwnFileReadOnly) {
  const SoundHandover handover = plan_sound_handover(image_sounds(), kProgram, false);
  ASSERT_EQ(handover.error, "");
  EXPECT_FALSE(handover.sealed);
  auto fd = open_handed_file(handover, kProgram);
  ASSERT_TRUE(fd) << fd.error();
  expect_sounds_in(*fd, handover);
  EXPECT_EQ(fcntl(*fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  struct stat handed {
  }, program{};
  ASSERT_EQ(fstat(*fd, &handed), 0);
  ASSERT_EQ(stat(kProgram, &program), 0);
  EXPECT_EQ(handed.st_ino, program.st_ino);
  close(*fd);
}

// A sound that does not lie in the program's file (here: on the heap) is
// left out, and said.
TEST(SoundHandover, ASoundNotFoundInTheProgramsFileIsSaidAndLeftOut) {
  const std::vector<std::uint8_t> elsewhere(100, 7);
  const std::vector<NamedSound> sounds = {{"/chime.mp3", kChime}, {"/lost.mp3", elsewhere}};
  testing::internal::CaptureStderr();
  const SoundHandover handover = plan_sound_handover(sounds, kProgram, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "talvo-pomodoro: the page's sound /lost.mp3 is not found in the program's file: it "
            "will not play\n");
  ASSERT_EQ(handover.files.size(), 1u);
  EXPECT_EQ(handover.files[0].key, "/chime.mp3");
}

TEST(SoundHandover, WhyNoFileCanBeHandedIsTheAnswer) {
  const SoundHandover handover =
      plan_sound_handover(image_sounds(), "/nonexistent/talvo-pomodoro", false);
  EXPECT_EQ(handover.error.rfind("the program cannot measure its own file: ", 0), 0u)
      << handover.error;
  const auto fd = open_handed_file(handover, "/nonexistent/talvo-pomodoro");
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error(), handover.error);
}

TEST(SoundHandover, TheUserMayChangeAFileTheyOwnOrMayWrite) {
  char path[] = "/tmp/talvo-handover-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Read-only, but its owner may make it writable again.
  ASSERT_EQ(chmod(path, 0444), 0);
  const bool root = geteuid() == 0;
  struct Case {
    const char* path;
    bool may_change;
  };
  const Case cases[] = {
      {path, true},
      {"/nonexistent/talvo-pomodoro", false},
      // Root's own, which only root may change.
      {"/etc/passwd", root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(user_may_change(c.path), c.may_change);
  }
  unlink(path);
}

TEST(HandoverTickets, EachTicketIsTradedOnceAndARefusalIsSaidOnce) {
  HandoverTickets tickets;
  const std::string first = tickets.issue();
  const std::string second = tickets.issue();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 32u);
  struct Step {
    std::string ticket;
    bool hand_over;
    const char* why_not;
  };
  const Step steps[] = {
      {first, true, ""},
      {first, false, "the sounds' file was handed to this process before"},
      {first, false, ""},
      {first, false, ""},
      {"0123456789abcdef0123456789abcdef", false,
       "the program gave this process no ticket for the sounds' file"},
      {"", false, ""},
      {second, true, ""},
      {second, false, "the sounds' file was handed to this process before"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ticket);
    const HandoverTickets::Trade trade = tickets.trade(step.ticket);
    EXPECT_EQ(trade.hand_over, step.hand_over);
    EXPECT_EQ(trade.why_not, step.why_not);
  }
}

}  // namespace
}  // namespace platform
