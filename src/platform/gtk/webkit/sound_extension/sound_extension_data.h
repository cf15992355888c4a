#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound_store.h"
#include "support/result.h"

namespace platform {

// Raised whenever the form or meaning of the data below changes: an
// extension from another build (a package upgraded under a running program)
// says so rather than misreading it.
inline constexpr std::uint32_t kSoundExtensionDataVersion = 3;

// What the program tells its content process's extension at start: the
// ticket the extension trades for the file that holds the page's sounds
// (which it receives open from the program), that file's size, and where each
// sound lies in it.
struct SoundExtensionData {
  std::string ticket;
  std::uint64_t file_size = 0;
  std::vector<StoredFile> files;
};

// As the initialisation data of the web view's extensions, with this build's
// version (a floating reference).
GVariant* write_sound_extension_data(const SoundExtensionData& data);

// Read back, or an error when the value is of another version or does not
// have the expected form.
Result<SoundExtensionData> read_sound_extension_data(GVariant* value);

// The name of the extension's request for the sounds' file, which carries its
// ticket as a string, and of the program's answer, which carries the file open
// as its one descriptor or, when the program hands none, the reason as a
// string.
inline constexpr const char* kSoundFileMessage = "sound-file";

}  // namespace platform
