#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "support/result.h"

namespace platform {

using SoundBytes = std::span<const std::uint8_t>;

// How the source element finds a sound by its address. Its size is known at
// once; its bytes may come later (the program hands over the file that holds
// them some time after the page starts).
struct SoundLookup {
  // The size of the sound at `uri`, or nothing when there is no such sound.
  std::function<std::optional<std::uint64_t>(std::string_view uri)> size;
  // Its bytes, when they are in.
  std::function<std::optional<SoundBytes>(std::string_view uri)> ready;
  // Its bytes, waited for on the player's thread: an error says why they
  // will not come; nothing when `cut_short` (asked now and then while
  // waiting) said stop first.
  std::function<Result<std::optional<SoundBytes>>(std::string_view uri,
                                                  const std::function<bool()>& cut_short)>
      await;
};

// Called with the bytes of each part handed to the player once the player is
// done with it, so that their memory pages can be handed back.
using SoundPartDone = std::function<void(SoundBytes part)>;

// Registers, once per process, the media source element for addresses of
// `scheme`: the web view's player reads each sound straight from the bytes
// that `lookup` finds, seekable and of known size, with nothing copied or
// buffered ahead. The bytes must outlive every element. Needs GStreamer
// initialised; false when the element cannot be registered.
bool register_page_sound_source(std::string_view scheme, SoundLookup lookup,
                                SoundPartDone part_done);

}  // namespace platform
