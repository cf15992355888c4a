#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "paint_path.h"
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
  std::string uri() const override;
  void on_document_gone(std::function<void()> handler) override;

  // Loads `url`: a path under the page origin, or a full address.
  void load(const std::string& url);
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean report_loss(gpointer self);
  static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean watch(gpointer self);
  static void on_ping_answered(GObject* view, GAsyncResult* result, gpointer self);
  void document_gone();

  std::string label_;
  WebKitWebView* view_;  // owned by its window once packed; referenced here too
  WebKitUserContentManager* content_;
  PageLossHandler on_lost_;
  std::function<void()> on_document_gone_;
  std::string start_url_;
  // The watch on the page's process: a script once a second that the
  // process answers unless it hangs. Shared with the answer on its way,
  // which may come after the view is gone.
  struct Ping {
    bool pending = false;
    gint64 sent_at = 0;
  };
  std::shared_ptr<Ping> ping_ = std::make_shared<Ping>();
  std::optional<gint64> unresponsive_since_;
  bool ended_hung_ = false;
  guint watch_source_ = 0;
  guint report_source_ = 0;
};

}  // namespace platform
