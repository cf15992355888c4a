#include "platform/gtk/webkit/sound_extension/page_sound_source.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

const std::vector<std::uint8_t>& sound() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> made;
    for (int i = 0; i < 10'000; ++i) made.push_back(static_cast<std::uint8_t>(i % 253));
    return made;
  }();
  return bytes;
}

constexpr const char* kSound = "talvo://localhost/sound.mp3";

// Where each part told done lies in the sound: its offset and size.
std::vector<std::pair<std::size_t, std::size_t>>& parts_done() {
  static std::vector<std::pair<std::size_t, std::size_t>> parts;
  return parts;
}

class PageSoundSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(register_page_sound_source(
        "talvo",
        [](std::string_view uri) {
          return uri == kSound ? std::optional(std::span(sound())) : std::nullopt;
        },
        [](std::span<const std::uint8_t> part) {
          parts_done().emplace_back(part.data() - sound().data(), part.size());
        }));
  }

  void TearDown() override {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }

  // The element the player would make for `uri`, in a pipeline of its own.
  GstElement* source_for(const char* uri) {
    GError* error = nullptr;
    GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri, nullptr, &error);
    if (!source) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return nullptr;
    }
    pipeline_ = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline_), source);
    return source;
  }

  // Starts the source the way a demuxer reads it: pulling ranges.
  bool start_pulling(GstElement* source) {
    gst_element_set_state(pipeline_, GST_STATE_READY);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    const bool started = gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
    gst_object_unref(pad);
    return started;
  }

  // The bytes of one pull, or the flow's failure as text.
  std::string pull(GstElement* source, guint64 offset, guint length) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    GstBuffer* buffer = nullptr;
    const GstFlowReturn flow = gst_pad_get_range(pad, offset, length, &buffer);
    gst_object_unref(pad);
    if (flow != GST_FLOW_OK) return gst_flow_get_name(flow);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    std::string bytes(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return bytes;
  }

  std::string expected(std::size_t offset, std::size_t length) {
    return std::string(reinterpret_cast<const char*>(sound().data()) + offset, length);
  }

  GstElement* pipeline_ = nullptr;
};

TEST_F(PageSoundSourceTest, IsTheSourceForThePageScheme) {
  GstElement* source = source_for(kSound);
  ASSERT_TRUE(source);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(source), "TalvoPageSoundSource");
  gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(source));
  EXPECT_STREQ(uri, kSound);
  g_free(uri);
}

TEST_F(PageSoundSourceTest, ReadsAnyRangeAndSaysItsSizeAndThatItSeeks) {
  GstElement* source = source_for(kSound);
  ASSERT_TRUE(source);
  ASSERT_TRUE(start_pulling(source));

  gint64 size = 0;
  ASSERT_TRUE(gst_element_query_duration(source, GST_FORMAT_BYTES, &size));
  EXPECT_EQ(size, 10'000);
  GstQuery* seeking = gst_query_new_seeking(GST_FORMAT_BYTES);
  ASSERT_TRUE(gst_element_query(source, seeking));
  gboolean seekable = FALSE;
  gst_query_parse_seeking(seeking, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(seeking);
  EXPECT_TRUE(seekable);

  struct Case {
    guint64 offset;
    guint length;
    std::string want;
  };
  const Case cases[] = {
      {0, 4096, expected(0, 4096)},
      {5000, 10, expected(5000, 10)},
      {9000, 4096, expected(9000, 1000)},  // cut at the end
      {0, 4096, expected(0, 4096)},        // back to the start, as a loop does
      {10'000, 4096, "eos"},
      {20'000, 1, "eos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(pull(source, c.offset, c.length), c.want);
  }
}

TEST_F(PageSoundSourceTest, PlaysTheWholeSoundInOrderThenEnds) {
  GstElement* source = source_for(kSound);
  ASSERT_TRUE(source);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(sink);
  g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
  std::string received;
  g_signal_connect(
      sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer out) {
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(map.data), map.size);
        gst_buffer_unmap(buffer, &map);
      }),
      &received);
  gst_bin_add(GST_BIN(pipeline_), sink);
  ASSERT_TRUE(gst_element_link(source, sink));
  parts_done().clear();
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline_);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  ASSERT_TRUE(message);
  EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
  gst_message_unref(message);
  EXPECT_EQ(received, expected(0, 10'000));

  // Every part handed out is told done once the pipeline lets go of it, so
  // that its pages can go back to the system: all of the sound, in order.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  std::size_t next = 0;
  for (const auto& [offset, size] : parts_done()) {
    EXPECT_EQ(offset, next);
    next = offset + size;
  }
  EXPECT_EQ(next, 10'000u);
}

TEST_F(PageSoundSourceTest, AnAddressWithNoSoundFailsWithNotFound) {
  GstElement* source = source_for("talvo://localhost/nothing.mp3");
  ASSERT_TRUE(source);
  EXPECT_FALSE(start_pulling(source));
  GstBus* bus = gst_element_get_bus(pipeline_);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  ASSERT_TRUE(message);
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  EXPECT_TRUE(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND));
  EXPECT_STREQ(error->message, "No sound at \"talvo://localhost/nothing.mp3\".");
  g_error_free(error);
  gst_message_unref(message);
}

TEST_F(PageSoundSourceTest, OtherSchemesAreNotItsOwn) {
  GError* error = nullptr;
  GstElement* other =
      gst_element_make_from_uri(GST_URI_SRC, "talvox://localhost/sound.mp3", nullptr, &error);
  EXPECT_FALSE(other);
  g_clear_error(&error);
  // Registering again under another scheme is refused.
  EXPECT_FALSE(register_page_sound_source("other", nullptr, nullptr));
}

}  // namespace
}  // namespace platform
