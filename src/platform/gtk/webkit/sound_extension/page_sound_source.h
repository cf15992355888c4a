#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The bytes of a sound by its address, or nothing when there is no such sound.
using SoundLookup =
    std::function<std::optional<std::span<const std::uint8_t>>(std::string_view uri)>;

// Called with the bytes of each part handed to the player once the player is
// done with it, so that their memory pages can be handed back.
using SoundPartDone = std::function<void(std::span<const std::uint8_t> part)>;

// Registers, once per process, the media source element for addresses of
// `scheme`: the web view's player reads each sound straight from the bytes
// that `lookup` finds, seekable and of known size, with nothing copied or
// buffered ahead. The bytes must outlive every element. Needs GStreamer
// initialised; false when the element cannot be registered.
bool register_page_sound_source(std::string_view scheme, SoundLookup lookup,
                                SoundPartDone part_done);

}  // namespace platform
