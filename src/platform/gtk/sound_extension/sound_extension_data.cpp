#include "sound_extension_data.h"

namespace platform {
namespace {

constexpr const char* kFormat = "(ia(stt))";

}  // namespace

GVariant* write_sound_extension_data(const SoundExtensionData& data) {
  GVariantBuilder files;
  g_variant_builder_init(&files, G_VARIANT_TYPE("a(stt)"));
  for (const StoredFile& file : data.files) {
    g_variant_builder_add(&files, "(stt)", file.key.c_str(), file.offset, file.size);
  }
  return g_variant_new(kFormat, static_cast<gint32>(data.program_pid), &files);
}

Result<SoundExtensionData> read_sound_extension_data(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(kFormat))) {
    return Error{"the program sent no list of its files"};
  }
  SoundExtensionData data;
  gint32 pid = 0;
  GVariantIter* files = nullptr;
  g_variant_get(value, kFormat, &pid, &files);
  data.program_pid = pid;
  const gchar* key = nullptr;
  guint64 offset = 0;
  guint64 size = 0;
  while (g_variant_iter_loop(files, "(&stt)", &key, &offset, &size)) {
    data.files.push_back({key, offset, size});
  }
  g_variant_iter_free(files);
  return data;
}

}  // namespace platform
