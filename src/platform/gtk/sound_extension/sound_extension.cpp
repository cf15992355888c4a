// Loaded by the web view's content process. The web view's media player reads
// only from addresses of a few schemes, with its own download buffering; this
// lets it read the page's sounds straight from the program's executable file,
// which the program names when the process starts. The media framework is
// brought up only when the page first asks for a sound: an idle timer holds
// none of it.
#include <fcntl.h>
#include <gst/gst.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "assets/asset_path.h"
#include "assets/stored_pages.h"
#include "page_sound_source.h"
#include "platform/page_origin.h"
#include "sound_extension_data.h"
#include "sound_store.h"

namespace {

constexpr const char* kAllowedSchemes = "WEBKIT_GST_ALLOWED_URI_PROTOCOLS";

std::optional<platform::SoundStore>& store() {
  static std::optional<platform::SoundStore> stored;
  return stored;
}

// The player checks an address's scheme against this list before it looks
// for a source element.
void allow_page_scheme_for_media(const std::string& scheme) {
  const char* listed = g_getenv(kAllowedSchemes);
  const std::string schemes = listed && *listed ? std::string(listed) + "," + scheme : scheme;
  g_setenv(kAllowedSchemes, schemes.c_str(), TRUE);
}

void complain(const std::string& what) {
  std::fprintf(stderr, "talvo-pomodoro: the page's sounds cannot be read: %s\n", what.c_str());
}

std::optional<std::span<const std::uint8_t>> find_sound(std::string_view uri) {
  return store()->find(asset_key(requested_path(uri)));
}

void register_source_once() {
  static bool registered = false;
  if (std::exchange(registered, true)) return;
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    complain(error->message);
    g_error_free(error);
    return;
  }
  // The sounds lie in a read-only mapping of the program's file: a part the
  // player has read is read again from the file when it is needed again.
  platform::register_page_sound_source(
      platform::page_scheme(), find_sound,
      [](std::span<const std::uint8_t> part) { release_stored_pages(part); });
}

// The player's first request for a sound (it reads the start of the file to
// learn its type) comes before it looks for a source element.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri && find_sound(uri)) register_source_once();
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  const auto data = platform::read_sound_extension_data(const_cast<GVariant*>(user_data));
  if (!data) return complain(data.error());
  const std::string exe = "/proc/" + std::to_string(data->program_pid) + "/exe";
  const int fd = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return complain("cannot open the program file");
  auto mapped = platform::map_stored_files(fd, data->files);
  close(fd);
  if (!mapped) return complain(mapped.error());
  store().emplace(std::move(*mapped));

  allow_page_scheme_for_media(std::string(platform::page_scheme()));
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
