#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "config/app_config.h"
#include "paint_path.h"
#include "platform/shell.h"

namespace platform {

// A web view kept to the page origin: the main frame never leaves it, no
// frame of another origin loads, and no new window opens. The bridge's
// messages do not say which frame sent them, so no other document may reach it.
class WebKitShellView final : public WebView {
 public:
  WebKitShellView(WebKitWebContext* context, const WindowSettings& settings, PaintPath paint);
  ~WebKitShellView() override;
  WebKitShellView(const WebKitShellView&) = delete;
  WebKitShellView& operator=(const WebKitShellView&) = delete;

  const std::string& label() const override { return label_; }
  void add_start_script(std::string source) override;
  void on_script_message(std::string channel, ScriptMessageHandler handler) override;
  void evaluate_script(std::string source) override;
  std::string uri() const override;

  // Loads `url`: a path under the page origin, or a full address.
  void load(const std::string& url);
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }

 private:
  std::string label_;
  WebKitWebView* view_;  // owned by its window once packed; referenced here too
  WebKitUserContentManager* content_;
};

}  // namespace platform
