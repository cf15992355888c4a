// Loaded by the web view's content process. The web view's media player reads
// only from addresses of a few schemes, with its own download buffering; this
// lets it read the page's sounds in place from a file the program hands over
// open when asked (the program's own file, or a sealed copy of its sounds):
// the content process may run in a sandbox that shows it no file of the
// program's. The media framework is brought up only when the page first asks
// for a sound: an idle timer holds none of it.
#include <gio/gunixfdlist.h>
#include <gst/gst.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "assets/asset_path.h"
#include "assets/stored_pages.h"
#include "page_sound_source.h"
#include "platform/page_origin.h"
#include "sound_arrival.h"
#include "sound_extension_data.h"
#include "sound_store.h"

namespace {

void complain(const std::string& what) {
  std::fprintf(stderr, "talvo-pomodoro: the page's sounds cannot be read: %s\n", what.c_str());
}

// The program answers with the sounds' file a few milliseconds after the
// process starts, seconds on a loaded machine; a sound asked for sooner waits
// this long for it.
constexpr std::chrono::seconds kAnswerLimit{10};

// What the program said at start, kept for the life of the process.
const platform::SoundExtensionData* told = nullptr;

// Whether why the sounds will not come has been said: once is enough.
std::atomic<bool> said_why = false;

// Never destroyed, nor the store it gets: a streaming thread of the player
// may read a sound while the process exits.
platform::SoundArrival& arrival() {
  static auto* sounds = new platform::SoundArrival;
  return *sounds;
}

const platform::StoredFile* told_sound(std::string_view uri) {
  const std::string key = asset_key(requested_path(uri));
  for (const platform::StoredFile& file : told->files) {
    if (file.key == key) return &file;
  }
  return nullptr;
}

std::optional<platform::SoundBytes> sound_in_store(const platform::SoundStore* store,
                                                   std::string_view uri) {
  return store ? store->find(asset_key(requested_path(uri))) : std::nullopt;
}

platform::SoundLookup lookup() {
  return {
      .size = [](std::string_view uri) -> std::optional<std::uint64_t> {
        const platform::StoredFile* file = told_sound(uri);
        return file ? std::optional(file->size) : std::nullopt;
      },
      .ready = [](std::string_view uri) { return sound_in_store(arrival().store(), uri); },
      .await = [](std::string_view uri, const std::function<bool()>& cut_short)
          -> Result<std::optional<platform::SoundBytes>> {
        auto store = arrival().wait(kAnswerLimit, cut_short);
        if (!store) {
          if (!said_why.exchange(true)) {
            complain(std::string(uri) + " was asked for, and " + store.error());
          }
          return Error{store.error()};
        }
        if (!*store) return std::optional<platform::SoundBytes>();
        auto bytes = sound_in_store(*store, uri);
        if (!bytes) return Error{"the sounds' file does not hold it"};
        return bytes;
      },
  };
}

// Of two decoders of the same rank the player takes the first by name: the
// libav one, which brings FFmpeg and the libraries of all its codecs into the
// process (about 12 MB of them resident once a sound plays). mpg123's small
// library decodes the same files.
void prefer_small_mp3_decoder() {
  GstPluginFeature* mpg123 = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec");
  if (!mpg123) return;
  gst_plugin_feature_set_rank(mpg123, GST_RANK_PRIMARY + 1);
  gst_object_unref(mpg123);
}

void register_source_once() {
  static bool registered = false;
  if (std::exchange(registered, true)) return;
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    complain(std::string("the media framework does not start: ") + error->message);
    g_error_free(error);
    return;
  }
  prefer_small_mp3_decoder();
  // The sounds lie in a read-only mapping of a file: a part the player has
  // read is read again from the file when it is needed again.
  if (!platform::register_page_sound_source(
          platform::page_scheme(), lookup(),
          [](platform::SoundBytes part) { release_stored_pages(part); })) {
    complain("the media framework refused the page's sound source");
  }
}

// The media framework is brought up at the page's first request for one of
// its sounds, so that a page that plays none holds none of it; that request
// (the player's look at the start of the file for its type) comes before the
// player builds its pipeline and looks for a source element for the address.
// The sounds' file may not be in yet: the element waits for it.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && told_sound(uri)) register_source_once();
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

// Said, and the sounds waited for are told why they will not come.
void give_up(const std::string& reason) {
  said_why = true;
  complain(reason);
  arrival().fail(reason);
}

// The program's answer: the sounds' file open as the one descriptor, or why
// not.
void on_sound_file(GObject* extension, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  WebKitUserMessage* answer = webkit_web_extension_send_message_to_context_finish(
      WEBKIT_WEB_EXTENSION(extension), result, &error);
  if (!answer) {
    give_up(std::string("the program did not hand over the sounds' file: ") + error->message);
    g_error_free(error);
    return;
  }
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(answer);
  GVariant* reason = webkit_user_message_get_parameters(answer);
  if (!descriptors || g_unix_fd_list_get_length(descriptors) != 1) {
    give_up(reason && g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING)
                ? g_variant_get_string(reason, nullptr)
                : "the program's answer holds no file");
    g_object_unref(answer);
    return;
  }
  const int fd = g_unix_fd_list_get(descriptors, 0, &error);
  g_object_unref(answer);
  if (fd < 0) {
    give_up(std::string("the sounds' file cannot be taken: ") + error->message);
    g_error_free(error);
    return;
  }
  auto mapped = platform::map_stored_files(fd, told->file_size, told->files);
  close(fd);
  if (!mapped) return give_up(mapped.error());
  // Left to the system at exit, like the mapping it holds.
  arrival().arrive(new platform::SoundStore(std::move(*mapped)));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  auto data = platform::read_sound_extension_data(const_cast<GVariant*>(user_data));
  if (!data) return complain(data.error());
  told = new platform::SoundExtensionData(std::move(*data));
  // Asked for as the process starts: the answer is mostly back while the page
  // still loads, before its script can ask for a sound.
  webkit_web_extension_send_message_to_context(
      extension,
      webkit_user_message_new(platform::kSoundFileMessage,
                              g_variant_new_string(told->ticket.c_str())),
      nullptr, on_sound_file, nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
