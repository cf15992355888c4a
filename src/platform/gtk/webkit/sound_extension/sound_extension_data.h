#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "sound_store.h"
#include "support/result.h"

namespace platform {

// Raised whenever the form or meaning of the data below changes: an
// extension from another build (a package upgraded under a running program)
// says so rather than misreading it.
inline constexpr std::uint32_t kSoundExtensionDataVersion = 2;

// What the program tells its content process's extension at start: the size
// of its executable file, which holds the page's files and which the
// extension receives open from the program, and where each file stored as it
// is lies in that file.
struct SoundExtensionData {
  std::uint64_t program_size = 0;
  std::vector<StoredFile> files;
};

// As the initialisation data of the web view's extensions, with this build's
// version (a floating reference).
GVariant* write_sound_extension_data(const SoundExtensionData& data);

// Read back, or an error when the value is of another version or does not
// have the expected form.
Result<SoundExtensionData> read_sound_extension_data(GVariant* value);

// The name of the extension's request for the program's file, and of the
// program's answer, which carries the file open as its one descriptor or,
// when the program cannot open it, the reason as a string.
inline constexpr const char* kProgramFileMessage = "program-file";

}  // namespace platform
