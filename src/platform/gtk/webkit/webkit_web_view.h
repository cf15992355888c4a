#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "paint_path.h"
#include "platform/hang_watch.h"
#include "platform/page_recovery.h"
#include "platform/shell.h"

namespace platform {

// A web view kept to the page origin: the main frame never leaves it, no
// frame of another origin loads, and no new window opens. The bridge's
// messages do not say which frame sent them, so no other document may reach it.
// It watches the process that runs its page: one that ends, or that stops
// answering and is ended for it, is reported to `on_lost`.
class WebKitShellView final : public WebView {
 public:
  WebKitShellView(WebKitWebContext* context, const WindowSettings& settings, PaintPath paint,
                  PageLossHandler on_lost);
  ~WebKitShellView() override;
  WebKitShellView(const WebKitShellView&) = delete;
  WebKitShellView& operator=(const WebKitShellView&) = delete;

  const std::string& label() const override { return label_; }
  void add_start_script(std::string source) override;
  void on_script_message(std::string channel, ScriptMessageHandler handler) override;
  void evaluate_script(std::string source) override;
  void call_function(std::string body, std::string message) override;
  std::string uri() const override;
  void on_document_gone(std::function<void()> handler) override;

  // Loads `url`: a path under the page origin, or a full address.
  void load(const std::string& url);
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  // The view's window was minimized or brought back from it.
  void window_state_changed();
  WebKitWebView* view() const { return view_; }

 private:
  struct PendingScript;
  struct SentScript;

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean report_loss(gpointer self);
  static void on_mapped(GtkWidget*, gpointer self);
  static gboolean check_page(gpointer self);
  static void on_answered(GObject* view, GAsyncResult* result, gpointer sent);
  static void on_called(GObject* view, GAsyncResult* result, gpointer sent);
  static gboolean run_pending_script(gpointer pending);
  void queue(PendingScript* pending);
  void document_gone();
  // Runs `pending` in the page; its answer tells the watch the page is alive.
  void run_watched(const PendingScript& pending);
  void arm_watch();
  PageSight sight() const;

  std::string label_;
  WebKitWebView* view_;  // owned by its window once packed; referenced here too
  WebKitUserContentManager* content_;
  PageLossHandler on_lost_;
  std::function<void()> on_document_gone_;
  std::string start_url_;
  // The watch on the page's process: every script the view runs is
  // answered unless the process hangs. Shared with the scripts and answers
  // on their way, which may come after the view is gone.
  struct Watch {
    HangWatch decisions;
    WebKitShellView* view;  // nullptr once the view is gone
  };
  std::shared_ptr<Watch> watch_ = std::make_shared<Watch>(HangWatch{}, this);
  bool ended_hung_ = false;
  // Checks once a second while the page is seen, a run is under way or an
  // answer is owed; otherwise the program does not wake for the watch.
  guint check_source_ = 0;
  guint report_source_ = 0;
};

}  // namespace platform
