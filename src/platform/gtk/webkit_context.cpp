#include "webkit_context.h"

#include <unistd.h>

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
  AssetResponse answer =
      serve_asset(webkit_uri_scheme_request_get_uri(request), range ? range : "");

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

// The content process's extension, which lets the web view's player read the
// page's sounds in place: in <prefix>/lib/talvo-pomodoro/web-extensions beside
// <prefix>/bin/talvo-pomodoro, installed or in the build tree alike.
std::string extension_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path().parent_path() / "lib" / "talvo-pomodoro" / "web-extensions")
      .string();
}

// Run for every new content process, also one that replaces a lost one.
void initialize_extensions(WebKitWebContext* context, gpointer) {
  webkit_web_context_set_web_extensions_directory(context, extension_directory().c_str());
  SoundExtensionData data{getpid(), {}};
  for (const AssetEntry& entry : embedded_bundle()) {
    if (!is_sound(entry.key) || entry.storage != AssetStorage::as_is) continue;
    if (auto offset = program_file_offset(entry.stream.data(), entry.stream.size())) {
      data.files.push_back({std::string(entry.key), *offset, entry.stream.size()});
    }
  }
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 write_sound_extension_data(data));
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

WebKitWebContext* make_web_context([[maybe_unused]] AutomationTarget automation_target) {
  WebKitWebContext* context = webkit_web_context_new();
  const std::string scheme(page_scheme());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page_request, nullptr,
                                         nullptr);
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(initialize_extensions),
                   nullptr);
#ifdef TALVO_AUTOMATION
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                        new AutomationTarget(std::move(automation_target)), delete_target,
                        GConnectFlags{});
#endif
  return context;
}

}  // namespace platform
