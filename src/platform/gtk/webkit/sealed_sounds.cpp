#include "sealed_sounds.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

Error failure(const char* what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

bool write_all(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

}  // namespace

SoundLayout lay_out_sealed(std::span<const NamedSound> sounds) {
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  SoundLayout layout;
  for (const NamedSound& sound : sounds) {
    layout.files.push_back({sound.key, layout.size, sound.bytes.size()});
    layout.size += (sound.bytes.size() + page - 1) / page * page;
  }
  return layout;
}

Result<int> seal_sounds(std::span<const NamedSound> sounds, const SoundLayout& layout) {
  const int fd = memfd_create("talvo-pomodoro-sounds", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return failure("cannot make a memory file for the sounds");
  const auto fail = [fd](const std::string& what) {
    Error error = failure(what.c_str());
    close(fd);
    return error;
  };
  if (ftruncate(fd, static_cast<off_t>(layout.size)) != 0) {
    return fail("cannot size the sounds' memory file");
  }
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    if (!write_all(fd, sounds[i].bytes, layout.files[i].offset)) {
      return fail("cannot copy " + sounds[i].key + " into the sounds' memory file");
    }
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    return fail("cannot seal the sounds' memory file");
  }
  return fd;
}

Result<int> reopen_read_only(int fd) {
  // Through its name under /proc: a new open file, not a copy of `fd`'s
  // access mode.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int reopened = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (reopened < 0) return failure("cannot open the sounds' file for reading");
  return reopened;
}

bool user_may_change(const char* path) {
  struct stat status {};
  if (stat(path, &status) == 0 && status.st_uid == geteuid()) return true;
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

}  // namespace platform
