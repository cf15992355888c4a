#include "webkit_web_view.h"

#include <memory>
#include <optional>

#include "platform/page_origin.h"
#include "timer/timer_state.h"

namespace platform {
namespace {

#ifdef TALVO_AUTOMATION
constexpr gboolean kControlledByAutomation = TRUE;
#else
constexpr gboolean kControlledByAutomation = FALSE;
#endif

#ifdef TALVO_DEVTOOLS
constexpr bool kDevtoolsBuild = true;
#else
constexpr bool kDevtoolsBuild = false;
#endif

// The web view's own menu offers Back, Forward, Stop and Reload.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  return TRUE;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Emitted for the main frame and for every subframe alike.
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_page_address(uri ? uri : "")) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// One reply in flight: answered on the main thread, whichever thread answers.
// Released without a value when the handler drops the call; the page then gets
// the channel's own empty answer, `undefined`.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::optional<std::string> json;

  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

gboolean send_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (!pending->json) return G_SOURCE_REMOVE;
  JSCValue* value = jsc_value_new_from_json(pending->context, pending->json->c_str());
  if (value) {
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, "reply is not JSON");
  }
  return G_SOURCE_REMOVE;
}

void send_on_main_thread(std::unique_ptr<PendingReply> pending) {
  g_idle_add_full(G_PRIORITY_DEFAULT, send_reply, pending.release(), nullptr);
}

// Holds the reply until the handler answers or lets go of its reply function.
struct ReplySlot {
  std::unique_ptr<PendingReply> pending;

  ~ReplySlot() {
    if (pending) send_on_main_thread(std::move(pending));
  }
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer handler) {
  char* json = jsc_value_to_json(message, 0);
  std::string body = json ? json : "null";
  g_free(json);
  auto slot = std::make_shared<ReplySlot>(std::make_unique<PendingReply>(
      webkit_script_message_reply_ref(reply),
      static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message))), std::nullopt));
  auto answer = [slot](std::string reply_json) {
    if (!slot->pending) return;
    slot->pending->json = std::move(reply_json);
    send_on_main_thread(std::move(slot->pending));
  };
  (*static_cast<ScriptMessageHandler*>(handler))(std::move(body), std::move(answer));
  return TRUE;
}

void delete_handler(gpointer handler, GClosure*) {
  delete static_cast<ScriptMessageHandler*>(handler);
}

}  // namespace

// A script handed over, on its way to the main thread.
// A script, or a function's body with the message it is called with.
struct WebKitShellView::PendingScript {
  std::weak_ptr<Watch> watch;
  std::string source;
  std::optional<std::string> message;
};

// A script run in the page, on its way back.
struct WebKitShellView::SentScript {
  std::weak_ptr<Watch> watch;
  HangWatch::Ticket ticket;
};

WebKitShellView::WebKitShellView(WebKitWebContext* context, const WindowSettings& settings,
                                 PaintPath paint, PageLossHandler on_lost)
    : label_(settings.label),
      content_(webkit_user_content_manager_new()),
      on_lost_(std::move(on_lost)) {
  const bool developer_tools = kDevtoolsBuild && settings.devtools.value_or(false);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, developer_tools);
  webkit_settings_set_media_playback_requires_user_gesture(web_settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  if (settings.user_agent)
    webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
  if (paint == PaintPath::flat) {
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Tells the page's style sheet to paint its blur itself.
    add_start_script("document.documentElement.dataset.paint = 'flat';");
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                       web_settings, "user-content-manager", content_,
                                       "website-policies", policies, "is-controlled-by-automation",
                                       kControlledByAutomation, nullptr));
  g_object_ref_sink(view_);
  g_object_unref(web_settings);
  g_object_unref(policies);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  // A developer build that asked for its tools keeps the menu for Inspect Element.
  if (!developer_tools) {
    g_signal_connect(view_, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "map", G_CALLBACK(on_mapped), this);
}

WebKitShellView::~WebKitShellView() {
  watch_->view = nullptr;
  if (check_source_) g_source_remove(check_source_);
  if (report_source_) g_source_remove(report_source_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
  g_object_unref(content_);
}

void WebKitShellView::add_start_script(std::string source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

void WebKitShellView::on_script_message(std::string channel, ScriptMessageHandler handler) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(content_, signal.c_str(), G_CALLBACK(on_message),
                        new ScriptMessageHandler(std::move(handler)), delete_handler,
                        GConnectFlags{});
}

void WebKitShellView::evaluate_script(std::string source) {
  queue(new PendingScript{watch_, std::move(source), std::nullopt});
}

void WebKitShellView::call_function(std::string body, std::string message) {
  queue(new PendingScript{watch_, std::move(body), std::move(message)});
}

void WebKitShellView::queue(PendingScript* pending) {
  // Always queued, also on the main thread, so scripts keep the order in
  // which they were handed over.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_pending_script, pending, nullptr);
}

gboolean WebKitShellView::run_pending_script(gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  if (auto watch = pending->watch.lock(); watch && watch->view) watch->view->run_watched(*pending);
  return G_SOURCE_REMOVE;
}

void WebKitShellView::run_watched(const PendingScript& pending) {
  const HangWatch::Ticket ticket = watch_->decisions.sent(HangWatch::Clock::now());
  auto* sent = new SentScript{watch_, ticket};
  const auto length = static_cast<gssize>(pending.source.size());
  if (pending.message) {
    // A GVariant string must be UTF-8: a stray byte becomes U+FFFD rather
    // than losing the call.
    gchar* text =
        g_utf8_make_valid(pending.message->c_str(), static_cast<gssize>(pending.message->size()));
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_take_string(text));
    webkit_web_view_call_async_javascript_function(view_, pending.source.c_str(), length,
                                                   g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, on_called, sent);
  } else {
    webkit_web_view_evaluate_javascript(view_, pending.source.c_str(), length, nullptr, nullptr,
                                        nullptr, on_answered, sent);
  }
  arm_watch();
}

void WebKitShellView::on_answered(GObject* view, GAsyncResult* result, gpointer sent) {
  std::unique_ptr<SentScript> script(static_cast<SentScript*>(sent));
  // An error is an answer too: the process, or its loss, replied.
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  if (auto watch = script->watch.lock()) watch->decisions.answered(script->ticket);
}

void WebKitShellView::on_called(GObject* view, GAsyncResult* result, gpointer sent) {
  std::unique_ptr<SentScript> script(static_cast<SentScript*>(sent));
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value) g_object_unref(value);
  if (auto watch = script->watch.lock()) watch->decisions.answered(script->ticket);
}

std::string WebKitShellView::uri() const {
  const char* shown = webkit_web_view_get_uri(view_);
  return shown ? shown : "";
}

void WebKitShellView::on_document_gone(std::function<void()> handler) {
  on_document_gone_ = std::move(handler);
}

void WebKitShellView::document_gone() {
  if (on_document_gone_) on_document_gone_();
}

void WebKitShellView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitShellView*>(self)->document_gone();
}

void WebKitShellView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) {
  // Handled from the loop's next turn, once the web view is done with the loss.
  auto* view = static_cast<WebKitShellView*>(self);
  if (!view->report_source_) view->report_source_ = g_idle_add(report_loss, self);
}

gboolean WebKitShellView::report_loss(gpointer self) {
  auto* view = static_cast<WebKitShellView*>(self);
  view->report_source_ = 0;
  const PageLoss loss =
      view->ended_hung_ ? PageLoss::content_process_hung : PageLoss::content_process_ended;
  view->ended_hung_ = false;
  view->watch_->decisions.new_page();
  view->document_gone();
  view->on_lost_(loss, [view] { view->load(view->start_url_); });
  return G_SOURCE_REMOVE;
}

PageSight WebKitShellView::sight() const {
  GtkWidget* widget = GTK_WIDGET(view_);
  if (!gtk_widget_get_mapped(widget)) return PageSight::hidden;
  // The toolkit keeps a minimized window mapped, and says so only in its
  // state (where the window system tells it: Wayland does not).
  GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
  const bool minimized = top && (gdk_window_get_state(top) & GDK_WINDOW_STATE_ICONIFIED);
  return minimized ? PageSight::minimized : PageSight::shown;
}

void WebKitShellView::window_state_changed() { arm_watch(); }

void WebKitShellView::arm_watch() {
  if (!check_source_) check_source_ = g_timeout_add_seconds(1, check_page, this);
}

void WebKitShellView::on_mapped(GtkWidget*, gpointer self) {
  static_cast<WebKitShellView*>(self)->arm_watch();
}

// WebKit asks the process whether it answers only on input and loads, so a
// page that hangs while nobody touches it is found by the scripts it runs:
// the run's own, or, where none went for a while, one of the watch's.
gboolean WebKitShellView::check_page(gpointer self) {
  auto* view = static_cast<WebKitShellView*>(self);
  if (view->report_source_ || view->ended_hung_) return G_SOURCE_CONTINUE;
  const bool watching = page_watched(view->sight(), timer_state().is_running);
  switch (view->watch_->decisions.check(HangWatch::Clock::now(), watching)) {
    case HangWatch::Verdict::hung:
      // The loss is reported as for a process that ended by itself.
      view->ended_hung_ = true;
      webkit_web_view_terminate_web_process(view->view_);
      return G_SOURCE_CONTINUE;
    case HangWatch::Verdict::send_own:
      view->run_watched(PendingScript{view->watch_, "0", std::nullopt});
      return G_SOURCE_CONTINUE;
    case HangWatch::Verdict::wait:
      break;
  }
  if (watching || view->watch_->decisions.waiting()) return G_SOURCE_CONTINUE;
  view->check_source_ = 0;
  return G_SOURCE_REMOVE;
}

void WebKitShellView::load(const std::string& url) {
  start_url_ = url;
  const bool full_address = url.find("://") != std::string::npos;
  const std::string address =
      full_address ? url : std::string(kPageOrigin) + (url.starts_with('/') ? "" : "/") + url;
  webkit_web_view_load_uri(view_, address.c_str());
}

}  // namespace platform
