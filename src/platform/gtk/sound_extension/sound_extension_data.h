#pragma once

#include <glib.h>
#include <sys/types.h>

#include <vector>

#include "sound_store.h"
#include "support/result.h"

namespace platform {

// What the program tells its content process's extension at start: its own
// process id, whose executable file holds the page's files, and where each
// file stored as it is lies in that file.
struct SoundExtensionData {
  pid_t program_pid = 0;
  std::vector<StoredFile> files;
};

// As the initialisation data of the web view's extensions (a floating reference).
GVariant* write_sound_extension_data(const SoundExtensionData& data);

// Read back, or an error when the value does not have the expected form.
Result<SoundExtensionData> read_sound_extension_data(GVariant* value);

}  // namespace platform
