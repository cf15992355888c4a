#include "sound_extension_data.h"

#include <string>

namespace platform {
namespace {

// The version comes first and the rest as a variant of its own, so that data
// of any other version can still be told apart from no data at all.
constexpr const char* kEnvelope = "(uv)";
constexpr const char* kContent = "(sta(stt))";

}  // namespace

GVariant* write_sound_extension_data(const SoundExtensionData& data) {
  GVariantBuilder files;
  g_variant_builder_init(&files, G_VARIANT_TYPE("a(stt)"));
  for (const StoredFile& file : data.files) {
    g_variant_builder_add(&files, "(stt)", file.key.c_str(), file.offset, file.size);
  }
  return g_variant_new(kEnvelope, kSoundExtensionDataVersion,
                       g_variant_new(kContent, data.ticket.c_str(), data.file_size, &files));
}

Result<SoundExtensionData> read_sound_extension_data(GVariant* value) {
  if (!value) return Error{"the program sent no list of its files"};
  // Builds before the version came first sent their data in a form of their
  // own.
  const bool enveloped = g_variant_is_of_type(value, G_VARIANT_TYPE(kEnvelope));
  guint32 version = 0;
  GVariant* content = nullptr;
  if (enveloped) g_variant_get(value, kEnvelope, &version, &content);
  if (version != kSoundExtensionDataVersion ||
      !g_variant_is_of_type(content, G_VARIANT_TYPE(kContent))) {
    if (content) g_variant_unref(content);
    const std::string sent =
        enveloped ? "in version " + std::to_string(version) : "in an unversioned form";
    return Error{"the program sends its data " + sent + ", this extension reads version " +
                 std::to_string(kSoundExtensionDataVersion) +
                 ": the program and its extension come from different builds (restart the "
                 "program after an upgrade)"};
  }
  SoundExtensionData data;
  GVariantIter* files = nullptr;
  gchar* ticket = nullptr;
  g_variant_get(content, kContent, &ticket, &data.file_size, &files);
  data.ticket = ticket;
  g_free(ticket);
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
