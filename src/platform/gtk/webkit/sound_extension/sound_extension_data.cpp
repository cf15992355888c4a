#include "sound_extension_data.h"

#include <string>

namespace platform {
namespace {

// The version comes first and the rest as a variant of its own, so that data
// of any other version can still be told apart from no data at all.
constexpr const char* kEnvelope = "(uv)";
constexpr const char* kContent = "(ta(stt))";

}  // namespace

GVariant* write_sound_extension_data(const SoundExtensionData& data) {
  GVariantBuilder files;
  g_variant_builder_init(&files, G_VARIANT_TYPE("a(stt)"));
  for (const StoredFile& file : data.files) {
    g_variant_builder_add(&files, "(stt)", file.key.c_str(), file.offset, file.size);
  }
  return g_variant_new(kEnvelope, kSoundExtensionDataVersion,
                       g_variant_new(kContent, data.program_size, &files));
}

Result<SoundExtensionData> read_sound_extension_data(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(kEnvelope))) {
    return Error{"the program sent no list of its files"};
  }
  guint32 version = 0;
  GVariant* content = nullptr;
  g_variant_get(value, kEnvelope, &version, &content);
  if (version != kSoundExtensionDataVersion ||
      !g_variant_is_of_type(content, G_VARIANT_TYPE(kContent))) {
    g_variant_unref(content);
    return Error{"the program sends its data in version " + std::to_string(version) +
                 ", this extension reads version " + std::to_string(kSoundExtensionDataVersion) +
                 ": the program and its extension come from different builds (restart the "
                 "program after an upgrade)"};
  }
  SoundExtensionData data;
  GVariantIter* files = nullptr;
  g_variant_get(content, kContent, &data.program_size, &files);
  const gchar* key = nullptr;
  guint64 offset = 0;
  guint64 size = 0;
  while (g_variant_iter_loop(files, "(&stt)", &key, &offset, &size)) {
    data.files.push_back({key, offset, size});
  }
  g_variant_iter_free(files);
  g_variant_unref(content);
  return data;
}

}  // namespace platform
