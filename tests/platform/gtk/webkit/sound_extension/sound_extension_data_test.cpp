#include "platform/gtk/webkit/sound_extension/sound_extension_data.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SoundExtensionData, ReadsBackWhatWasWritten) {
  GVariant* value = g_variant_ref_sink(write_sound_extension_data(
      {"0123abcd",
       1ULL << 34,
       {{"/fireplace.mp3", 4096, 20'170'710}, {"/work_end.mp3", 1ULL << 33, 7}}}));
  const auto data = read_sound_extension_data(value);
  g_variant_unref(value);
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->ticket, "0123abcd");
  EXPECT_EQ(data->file_size, 1ULL << 34);
  ASSERT_EQ(data->files.size(), 2u);
  EXPECT_EQ(data->files[0].key, "/fireplace.mp3");
  EXPECT_EQ(data->files[0].offset, 4096u);
  EXPECT_EQ(data->files[0].size, 20'170'710u);
  EXPECT_EQ(data->files[1].offset, 1ULL << 33);
}

TEST(SoundExtensionData, SaysWhenTheProgramSentNothing) {
  const auto data = read_sound_extension_data(nullptr);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error(), "the program sent no list of its files");
}

// A program and an extension of different builds, as when a package is
// upgraded under a running program: said plainly, whatever the other's form,
// also that of the builds before the data carried a version.
TEST(SoundExtensionData, SaysPlainlyWhenTheBuildsDiffer) {
  const std::string differ = ", this extension reads version " +
                             std::to_string(kSoundExtensionDataVersion) +
                             ": the program and its extension come from different builds "
                             "(restart the program after an upgrade)";
  const std::string newer = "the program sends its data in version " +
                            std::to_string(kSoundExtensionDataVersion + 1) + differ;
  const std::string unversioned = "the program sends its data in an unversioned form" + differ;
  auto no_files = [] { return g_variant_new_array(G_VARIANT_TYPE("(stt)"), nullptr, 0); };
  struct Case {
    const char* name;
    GVariant* value;
    std::string error;
  };
  const Case cases[] = {
      {"a newer version",
       g_variant_new("(uv)", guint32{kSoundExtensionDataVersion + 1},
                     g_variant_new("(st@a(stt))", "", guint64{1}, no_files())),
       newer},
      {"a newer version of another form",
       g_variant_new("(uv)", guint32{kSoundExtensionDataVersion + 1},
                     g_variant_new_string("another form")),
       newer},
      {"the first build's form", g_variant_new("(i@a(stt))", 42, no_files()), unversioned},
      {"a string", g_variant_new_string("/fireplace.mp3"), unversioned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GVariant* other = g_variant_ref_sink(c.value);
    const auto data = read_sound_extension_data(other);
    g_variant_unref(other);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error(), c.error);
  }
}

}  // namespace
}  // namespace platform
