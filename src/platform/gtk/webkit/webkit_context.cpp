#include "webkit_context.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/asset_server.h"
#include "assets/stored_pages.h"
#include "platform/page_origin.h"
#include "program_image.h"
#include "sound_extension/sound_extension_data.h"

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

// Run for every new content process, also one that replaces a lost one.
void initialize_extensions(WebKitWebContext* context, gpointer) {
  SoundExtensionData data;
  std::error_code error;
  data.program_size = std::filesystem::file_size("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr,
                 "talvo-pomodoro: the page's sounds cannot be read: the program cannot measure its "
                 "own file: %s\n",
                 error.message().c_str());
  }
  for (const AssetEntry& entry : embedded_bundle()) {
    if (!is_sound(entry.key) || entry.storage != AssetStorage::as_is) continue;
    if (auto offset = program_file_offset(entry.stream.data(), entry.stream.size())) {
      data.files.push_back({std::string(entry.key), *offset, entry.stream.size()});
    }
  }
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 write_sound_extension_data(data));
}

// The extension asks for the program's file, which a sandboxed content
// process cannot open itself: handed over open, read-only.
gboolean on_extension_message(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kProgramFileMessage) return FALSE;
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const std::string reason =
        std::string("the program cannot open its own file: ") + g_strerror(errno);
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(kProgramFileMessage, g_variant_new_string(reason.c_str())));
    return TRUE;
  }
  GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(kProgramFileMessage, nullptr, descriptors));
  g_object_unref(descriptors);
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
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(initialize_extensions),
                     nullptr);
    g_signal_connect(context, "user-message-received", G_CALLBACK(on_extension_message), nullptr);
    webkit_web_context_add_path_to_sandbox(context, extensions.c_str(), TRUE);
  }
  // The page's process reaches no file, device or bus it does not need; its
  // extension gets the program's file from the program.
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
