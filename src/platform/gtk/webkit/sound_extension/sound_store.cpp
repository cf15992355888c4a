#include "sound_store.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

SoundStore::SoundStore(SoundStore&& other) noexcept
    : mapping_(other.mapping_), length_(other.length_), files_(std::move(other.files_)) {
  other.mapping_ = nullptr;
  other.length_ = 0;
}

SoundStore::~SoundStore() {
  if (mapping_) munmap(mapping_, length_);
}

std::optional<std::span<const std::uint8_t>> SoundStore::find(std::string_view key) const {
  const auto found = files_.find(key);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

Result<SoundStore> map_stored_files(int fd, std::uint64_t expected_size,
                                    const std::vector<StoredFile>& files) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    return Error{std::string("cannot read the sounds' file: ") + std::strerror(errno)};
  }
  if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
    return Error{"the sounds' file is not a regular file with content"};
  }
  if (static_cast<std::uint64_t>(status.st_size) != expected_size) {
    return Error{"the sounds' file received has " + std::to_string(status.st_size) +
                 " bytes, the program said " + std::to_string(expected_size)};
  }
  const auto length = static_cast<std::size_t>(status.st_size);
  void* mapping = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (mapping == MAP_FAILED) {
    return Error{std::string("cannot map the sounds' file: ") + std::strerror(errno)};
  }
  SoundStore store(mapping, length);
  const auto* bytes = static_cast<const std::uint8_t*>(mapping);
  for (const StoredFile& file : files) {
    if (file.offset > length || file.size > length - file.offset) {
      return Error{file.key + " lies outside the sounds' file"};
    }
    store.files_.emplace(file.key, std::span(bytes + file.offset, file.size));
  }
  return store;
}

}  // namespace platform
