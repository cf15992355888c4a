#pragma once

#include <string>

#include "platform/shell.h"

namespace platform {

// The window's page area until the system web view is hosted: it takes the
// bridge's scripts and handlers and shows nothing.
class PlaceholderWebView final : public WebView {
 public:
  explicit PlaceholderWebView(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  void add_start_script(std::string) override {}
  void on_script_message(std::string, ScriptMessageHandler) override {}
  void evaluate_script(std::string) override {}
  std::string uri() const override { return {}; }

 private:
  std::string label_;
};

}  // namespace platform
