#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace platform {

// Where a file of the page lies in the file handed to the content process.
struct StoredFile {
  std::string key;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The page's stored-as-is files, read in place from one read-only mapping of
// the file the program hands over: its executable file, whose pages the
// system shares with the program's own image, or a sealed copy of the sounds.
class SoundStore {
 public:
  SoundStore(SoundStore&& other) noexcept;
  SoundStore& operator=(SoundStore&&) = delete;
  ~SoundStore();

  // The bytes of the file under `key` (exact match), or nothing.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;

 private:
  friend Result<SoundStore> map_stored_files(int fd, std::uint64_t expected_size,
                                             const std::vector<StoredFile>& files);
  SoundStore(void* mapping, std::size_t length) : mapping_(mapping), length_(length) {}

  void* mapping_;
  std::size_t length_;
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files_;
};

// Maps the file open as `fd` (which may be closed afterwards) and finds each
// file in it; an error when the descriptor is unusable, is not a regular file
// of `expected_size` bytes, or a file lies outside.
Result<SoundStore> map_stored_files(int fd, std::uint64_t expected_size,
                                    const std::vector<StoredFile>& files);

}  // namespace platform
