#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sound_extension/sound_store.h"
#include "support/result.h"

namespace platform {

// A sound of the page, by its key, and its bytes as they are stored.
struct NamedSound {
  std::string key;
  std::span<const std::uint8_t> bytes;
};

// Where each sound lies in a sealed copy, and the copy's size. Each sound
// starts on a page of its own, so that the pages a reader gives back after
// playing a part hold nothing of another sound.
struct SoundLayout {
  std::uint64_t size = 0;
  std::vector<StoredFile> files;
};
SoundLayout lay_out_sealed(std::span<const NamedSound> sounds);

// A memory file holding copies of the sounds as `layout` places them, sealed
// so that nothing can write, grow, shrink or unseal it: its descriptor, owned
// by the caller.
Result<int> seal_sounds(std::span<const NamedSound> sounds, const SoundLayout& layout);

// A new descriptor of the file open as `fd` that can only read it.
Result<int> reopen_read_only(int fd);

// Whether the user running the program may change the file at `path`: write
// it, or, as its owner, change its mode.
bool user_may_change(const char* path);

}  // namespace platform
