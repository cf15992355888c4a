#include "platform/gtk/webkit/sound_extension/page_sound_source.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/webkit/sound_extension/sound_arrival.h"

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
constexpr const char* kKey = "/sound.mp3";

// The sound as the extension has it: in a store mapped from a file, which
// arrives when a test says so.
const SoundStore& store() {
  static const SoundStore* mapped = [] {
    const int fd = memfd_create("sounds", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, sound().data(), sound().size()), static_cast<ssize_t>(sound().size()));
    auto made = map_stored_files(fd, sound().size(), {{kKey, 0, sound().size()}});
    close(fd);
    return new SoundStore(std::move(*made));
  }();
  return *mapped;
}

const std::uint8_t* stored_sound() { return store().find(kKey)->data(); }

std::unique_ptr<SoundArrival>& arrival() {
  static std::unique_ptr<SoundArrival> current;
  return current;
}

constexpr std::chrono::milliseconds kLimit{2000};

SoundLookup lookup() {
  const auto found = [](const SoundStore* in, std::string_view uri) -> std::optional<SoundBytes> {
    return in && uri == kSound ? in->find(kKey) : std::nullopt;
  };
  return {
      .size = [](std::string_view uri) -> std::optional<std::uint64_t> {
        return uri == kSound ? std::optional(sound().size()) : std::nullopt;
      },
      .ready = [found](std::string_view uri) { return found(arrival()->store(), uri); },
      .await = [found](std::string_view uri, const std::function<bool()>& cut_short)
          -> Result<std::optional<SoundBytes>> {
        auto in = arrival()->wait(kLimit, cut_short);
        if (!in) return Error{in.error()};
        return *in ? found(*in, uri) : std::nullopt;
      },
  };
}

// Where each part told done lies in the sound: its offset and size.
std::vector<std::pair<std::size_t, std::size_t>>& parts_done() {
  static std::vector<std::pair<std::size_t, std::size_t>> parts;
  return parts;
}

class PageSoundSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gst_init(nullptr, nullptr);
    ASSERT_TRUE(register_page_sound_source("talvo", lookup(), [](SoundBytes part) {
      parts_done().emplace_back(part.data() - stored_sound(), part.size());
    }));
  }

  // The sound is in unless a test says otherwise.
  void SetUp() override {
    arrival() = std::make_unique<SoundArrival>();
    arrival()->arrive(&store());
  }

  void TearDown() override { drop_pipeline(); }

  void drop_pipeline() {
    if (!pipeline_) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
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

  // A pipeline of the source and a sink that keeps what it is given.
  GstElement* playing_into(GstElement* source, std::string* received) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
    g_signal_connect(
        sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer* buffer, GstPad*, gpointer out) {
          GstMapInfo map;
          gst_buffer_map(buffer, &map, GST_MAP_READ);
          static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(map.data), map.size);
          gst_buffer_unmap(buffer, &map);
        }),
        received);
    gst_bin_add(GST_BIN(pipeline_), sink);
    EXPECT_TRUE(gst_element_link(source, sink));
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    return sink;
  }

  // The pipeline's end or its error, within `timeout`.
  GstMessage* end_of(GstClockTime timeout) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    return message;
  }

  static std::string error_text(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error->message;
    g_error_free(error);
    return text;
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
  std::string received;
  parts_done().clear();
  playing_into(source, &received);
  GstMessage* message = end_of(10 * GST_SECOND);
  ASSERT_TRUE(message);
  EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
  gst_message_unref(message);
  EXPECT_EQ(received, expected(0, 10'000));

  // Every part handed out is told done once the pipeline lets go of it, so
  // that its pages can go back to the system: all of the sound, in order.
  drop_pipeline();
  std::size_t next = 0;
  for (const auto& [offset, size] : parts_done()) {
    EXPECT_EQ(offset, next);
    next = offset + size;
  }
  EXPECT_EQ(next, 10'000u);
}

// A page may ask for a sound before the program has handed over its file: the
// sound waits for it, and what ends the wait decides: the file comes (the
// sound plays whole), it will not come (the sound fails with the reason), or
// the player stops (at once, not at the wait's limit).
TEST_F(PageSoundSourceTest, ASoundAskedForBeforeItsFileIsInWaitsForIt) {
  enum class End { arrives, fails, stops };
  for (End end : {End::arrives, End::fails, End::stops}) {
    SCOPED_TRACE(static_cast<int>(end));
    arrival() = std::make_unique<SoundArrival>();
    GstElement* source = source_for(kSound);
    ASSERT_TRUE(source);
    std::string received;
    playing_into(source, &received);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (end == End::arrives) {
      arrival()->arrive(&store());
      GstMessage* message = end_of(10 * GST_SECOND);
      ASSERT_TRUE(message);
      EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS)
          << (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR ? error_text(message) : "");
      gst_message_unref(message);
      EXPECT_EQ(received, expected(0, 10'000));
    } else if (end == End::fails) {
      arrival()->fail("the program cannot open its own file");
      GstMessage* message = end_of(10 * GST_SECOND);
      ASSERT_TRUE(message);
      ASSERT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_ERROR);
      EXPECT_EQ(error_text(message), std::string("The sound at \"") + kSound +
                                         "\" cannot be read: the program cannot open its own file");
      gst_message_unref(message);
    } else {
      const auto asked = std::chrono::steady_clock::now();
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      EXPECT_LT(std::chrono::steady_clock::now() - asked, kLimit / 2);
      EXPECT_FALSE(end_of(0));
      EXPECT_EQ(received, "");
    }
    drop_pipeline();
  }
}

// Until its file is in, the sound offers only its own thread's reading, whose
// wait a stop cuts short (a reader pulling ranges could not be stopped), and
// it keeps to that answer: the elements after it choose by it one by one.
TEST_F(PageSoundSourceTest, UntilItsFileIsInTheSoundIsReadOnlyByItsOwnThread) {
  const auto offers_pull = [](GstElement* source) {
    GstQuery* scheduling = gst_query_new_scheduling();
    EXPECT_TRUE(gst_element_query(source, scheduling));
    EXPECT_TRUE(gst_query_has_scheduling_mode(scheduling, GST_PAD_MODE_PUSH));
    const bool pull = gst_query_has_scheduling_mode(scheduling, GST_PAD_MODE_PULL);
    gst_query_unref(scheduling);
    return pull;
  };
  arrival() = std::make_unique<SoundArrival>();
  GstElement* waiting = source_for(kSound);
  ASSERT_TRUE(waiting);
  EXPECT_FALSE(offers_pull(waiting));
  arrival()->arrive(&store());
  EXPECT_FALSE(offers_pull(waiting));
  GstElement* later = gst_element_make_from_uri(GST_URI_SRC, kSound, nullptr, nullptr);
  ASSERT_TRUE(later);
  EXPECT_TRUE(offers_pull(later));
  gst_object_unref(later);
}

// As a file source: a size only once the element has started.
TEST_F(PageSoundSourceTest, SaysNoSizeBeforeItHasStarted) {
  GstElement* source = source_for(kSound);
  ASSERT_TRUE(source);
  guint64 size = 7;
  EXPECT_FALSE(GST_BASE_SRC_GET_CLASS(source)->get_size(GST_BASE_SRC(source), &size));
  ASSERT_TRUE(start_pulling(source));
  EXPECT_TRUE(GST_BASE_SRC_GET_CLASS(source)->get_size(GST_BASE_SRC(source), &size));
  EXPECT_EQ(size, 10'000u);
}

// The player's threads read the address under the object's lock: it is
// written under it too.
TEST_F(PageSoundSourceTest, WritesTheAddressUnderTheObjectsLock) {
  GstElement* source = source_for(kSound);
  ASSERT_TRUE(source);
  std::atomic<bool> written = false;
  GST_OBJECT_LOCK(source);
  std::thread writer([&] {
    EXPECT_TRUE(
        gst_uri_handler_set_uri(GST_URI_HANDLER(source), "talvo://localhost/other.mp3", nullptr));
    written = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(written) << "written while the lock was held";
  GST_OBJECT_UNLOCK(source);
  writer.join();
  gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(source));
  EXPECT_STREQ(uri, "talvo://localhost/other.mp3");
  g_free(uri);
}

TEST_F(PageSoundSourceTest, AnElementWithNoAddressFailsSayingSo) {
  pipeline_ = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("talvopagesrc", nullptr);
  ASSERT_TRUE(source);
  gst_bin_add(GST_BIN(pipeline_), source);
  EXPECT_FALSE(start_pulling(source));
  GstBus* bus = gst_element_get_bus(pipeline_);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  ASSERT_TRUE(message);
  EXPECT_EQ(error_text(message), "No sound address was given.");
  gst_message_unref(message);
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
  EXPECT_FALSE(register_page_sound_source("other", {}, nullptr));
}

}  // namespace
}  // namespace platform
