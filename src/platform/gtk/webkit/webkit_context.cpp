#include "webkit_context.h"

#include <gio/gunixfdlist.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_server.h"
#include "assets/stored_pages.h"
#include "platform/page_origin.h"
#include "sound_extension/sound_extension_data.h"
#include "sound_handover.h"

namespace platform {
namespace {

// The web view has read the answer: a file served from the executable's
// image gives back the pages that reading it brought in.
void free_body(gpointer body) {
  auto* bytes = static_cast<AssetBytes*>(body);
  if (bytes->in_table()) release_stored_pages(bytes->view());
  delete bytes;
}

// Answers synchronously, inside the request callback. The player asks for a
// sound by ranges; each answer holds, and then hands back, only its part.
void answer_page_request(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
#ifdef TALVO_AUTOMATION
  // Tests see which requests reach the program rather than its extension.
  if (g_getenv("TALVO_TRACE_PAGE_REQUESTS")) {
    std::fprintf(stderr, "talvo-pomodoro: served %s %s [%s]\n", method ? method : "GET", uri,
                 range ? range : "");
  }
#endif
  AssetResponse answer = serve_asset(uri, range ? range : "", method ? method : "GET");

  auto* body = new AssetBytes(std::move(answer.body));
  GBytes* bytes =
      g_bytes_new_with_free_func(body->view().data(), body->view().size(), free_body, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);

  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The web view's player reads only from addresses of the schemes this
// variable lists; the content process inherits it. Set before main, and so
// before any thread of the program or of its libraries runs: setting the
// environment beside a thread that reads it is a data race.
[[gnu::constructor]] void allow_page_scheme_for_media() {
  constexpr const char* kAllowedSchemes = "WEBKIT_GST_ALLOWED_URI_PROTOCOLS";
  const std::string scheme(page_scheme());
  const char* listed = std::getenv(kAllowedSchemes);
  const std::string schemes = listed && *listed ? std::string(listed) + "," + scheme : scheme;
  setenv(kAllowedSchemes, schemes.c_str(), 1);
}

// The content process's extension, which lets the web view's player read the
// page's sounds in place: in <prefix>/lib/talvo-pomodoro/web-extensions beside
// <prefix>/bin/talvo-pomodoro, installed or in the build tree alike.
std::filesystem::path extension_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path().parent_path() / "lib" / "talvo-pomodoro" / "web-extensions";
}

// Without its extension the program runs on, but the user hears nothing:
// said once, at start.
bool extension_in_place(const std::filesystem::path& directory) {
  std::error_code error;
  if (std::filesystem::is_regular_file(directory / TALVO_SOUND_EXTENSION_FILE, error)) return true;
  std::fprintf(
      stderr, "talvo-pomodoro: no sound extension (%s) in %s: the page's sounds will not play\n",
      TALVO_SOUND_EXTENSION_FILE, directory.empty() ? "the program's folder" : directory.c_str());
  return false;
}

constexpr const char* kProgramFile = "/proc/self/exe";

// The sounds' file and the tickets for it, planned when the web context is
// made and kept for the life of the program.
struct Handover {
  std::vector<NamedSound> sounds;
  SoundHandover file;
  HandoverTickets tickets;
  // While a sealed copy is made apart: the requests that came meanwhile.
  bool copying = false;
  std::vector<WebKitUserMessage*> waiting;
};

void answer_sound_file(WebKitUserMessage* message);

// Reading 20 MB of sounds from the program's file (from the disk, at the
// first start after boot) is kept off the thread that shows the window.
void make_copy(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* ready = static_cast<const Handover*>(data);
  auto* fd =
      new Result<int>(seal_sounds(ready->sounds, {ready->file.file_size, ready->file.files}));
  // The copy read the sounds from the program's image: the pages go back.
  for (const NamedSound& sound : ready->sounds) release_stored_pages(sound.bytes);
  g_task_return_pointer(task, fd, [](gpointer made) { delete static_cast<Result<int>*>(made); });
}

void on_copy_made(GObject*, GAsyncResult* result, gpointer data) {
  auto* ready = static_cast<Handover*>(data);
  std::unique_ptr<Result<int>> fd(
      static_cast<Result<int>*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (*fd) {
    ready->file.sealed_fd = **fd;
  } else {
    ready->file.error = fd->error();
  }
  ready->copying = false;
  for (WebKitUserMessage* message : std::exchange(ready->waiting, {})) {
    answer_sound_file(message);
    g_object_unref(message);
  }
}

Handover& handover() {
  static Handover* made = [] {
    auto* ready = new Handover;
    for (const AssetEntry& entry : embedded_bundle()) {
      if (is_sound(entry.key) && entry.storage == AssetStorage::as_is) {
        ready->sounds.push_back({std::string(entry.key), entry.stream});
      }
    }
    ready->file = plan_sound_handover(ready->sounds, kProgramFile, user_may_change(kProgramFile));
    if (ready->file.sealed) {
      ready->copying = true;
      GTask* task = g_task_new(nullptr, nullptr, on_copy_made, ready);
      g_task_set_task_data(task, ready, nullptr);
      g_task_run_in_thread(task, make_copy);
      g_object_unref(task);
    }
    return ready;
  }();
  return *made;
}

// Run for every new content process, also one that replaces a lost one.
void initialize_extensions(WebKitWebContext* context, gpointer) {
  Handover& ready = handover();
  const SoundExtensionData data{ready.tickets.issue(), ready.file.file_size, ready.file.files};
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 write_sound_extension_data(data));
}

void answer_sound_file(WebKitUserMessage* message) {
  if (handover().copying) {
    handover().waiting.push_back(WEBKIT_USER_MESSAGE(g_object_ref(message)));
    return;
  }
  GVariant* asked = webkit_user_message_get_parameters(message);
  const char* ticket = asked && g_variant_is_of_type(asked, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(asked, nullptr)
                           : "";
  const HandoverTickets::Trade trade = handover().tickets.trade(ticket);
  auto fd = trade.hand_over ? open_handed_file(handover().file, kProgramFile)
                            : Result<int>(Error{trade.why_not});
  if (!fd) {
    GVariant* reason = fd.error().empty() ? nullptr : g_variant_new_string(fd.error().c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new(kSoundFileMessage, reason));
    return;
  }
  GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&*fd, 1);  // takes the descriptor
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(kSoundFileMessage, nullptr, descriptors));
  g_object_unref(descriptors);
}

#ifdef TALVO_AUTOMATION
// Tests hold the answer back, until a file they name exists, to see a sound
// asked for before it comes.
struct HeldAnswer {
  WebKitUserMessage* message;
  std::string until;
};

gboolean answer_when_released(gpointer data) {
  auto* held = static_cast<HeldAnswer*>(data);
  if (!g_file_test(held->until.c_str(), G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
  answer_sound_file(held->message);
  g_object_unref(held->message);
  delete held;
  return G_SOURCE_REMOVE;
}
#endif

// The extension asks for the sounds' file, which a sandboxed content process
// cannot open itself: handed over open, read-only, once per process.
gboolean on_extension_message(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kSoundFileMessage) return FALSE;
#ifdef TALVO_AUTOMATION
  if (const char* until = g_getenv("TALVO_HOLD_SOUND_FILE_UNTIL")) {
    g_timeout_add(50, answer_when_released,
                  new HeldAnswer{WEBKIT_USER_MESSAGE(g_object_ref(message)), until});
    return TRUE;
  }
#endif
  answer_sound_file(message);
  return TRUE;
}

// Where bubblewrap cannot make the namespaces, WebKit cannot start the web
// process and ends the whole program: it runs without the sandbox instead,
// and says why and how to let it on.
bool sandbox_can_start(SandboxProbe& probe) {
  constexpr std::chrono::seconds kProbeLimit{5};
  const SandboxChoice choice = choose_sandbox(probe.finish(kProbeLimit));
  if (!choice.enabled) std::fprintf(stderr, "%s\n", choice.notice.c_str());
  return choice.enabled;
}

#ifdef TALVO_AUTOMATION
WebKitWebView* hand_view_to_session(WebKitAutomationSession*, gpointer target) {
  return (*static_cast<AutomationTarget*>(target))();
}

void delete_target(gpointer target, GClosure*) { delete static_cast<AutomationTarget*>(target); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer target) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "talvo-pomodoro");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(hand_view_to_session),
                        new AutomationTarget(*static_cast<AutomationTarget*>(target)),
                        delete_target, GConnectFlags{});
}
#endif

}  // namespace

std::optional<SandboxProbe> start_sandbox_probe() {
  if (g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return std::nullopt;
  return std::make_optional<SandboxProbe>(sandbox_probe_command());
}

WebKitWebContext* make_web_context(std::optional<SandboxProbe> sandbox,
                                   [[maybe_unused]] AutomationTarget automation_target) {
  WebKitWebContext* context = webkit_web_context_new();
  const std::string scheme(page_scheme());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page_request, nullptr,
                                         nullptr);
  const std::filesystem::path extensions = extension_directory();
  if (extension_in_place(extensions)) {
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
    handover();  // the sounds' copy, where one is needed, is begun now
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(initialize_extensions),
                     nullptr);
    g_signal_connect(context, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
    webkit_web_context_add_path_to_sandbox(context, extensions.c_str(), TRUE);
  }
  // The page's process reaches no file, device or bus it does not need; its
  // extension gets the sounds' file from the program.
  if (sandbox && sandbox_can_start(*sandbox)) webkit_web_context_set_sandbox_enabled(context, TRUE);
#ifdef TALVO_AUTOMATION
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                        new AutomationTarget(std::move(automation_target)), delete_target,
                        GConnectFlags{});
#endif
  return context;
}

}  // namespace platform
