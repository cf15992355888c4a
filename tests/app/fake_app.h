#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/tray_service.h"

// A window that records what it was asked to do, and can be made to fail.
class FakeWindow final : public platform::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Result<platform::Done> show() override {
    calls.push_back("show");
    if (fail) return Error{"cannot show"};
    visible = true;
    return platform::Done{};
  }
  Result<platform::Done> hide() override {
    calls.push_back("hide");
    visible = false;
    return platform::Done{};
  }
  Result<platform::Done> set_focus() override {
    calls.push_back("focus");
    if (fail) return Error{"cannot focus"};
    return platform::Done{};
  }
  bool is_visible() const override { return visible; }
  void toggle_maximize() override { calls.push_back("toggle_maximize"); }
  platform::WebView& web_view() override { return view_; }

  std::vector<std::string> calls;
  bool visible = false;
  bool fail = false;

 private:
  class NoWebView final : public platform::WebView {
   public:
    const std::string& label() const override { return label_; }
    void add_start_script(std::string) override {}
    void on_script_message(std::string, platform::ScriptMessageHandler) override {}
    void evaluate_script(std::string) override {}
    std::string uri() const override { return {}; }

   private:
    std::string label_;
  };

  std::string label_;
  NoWebView view_;
};

class FakeApp final : public platform::App {
 public:
  const AppConfig& config() const override { return config_; }
  platform::Window* find_window(std::string_view label) override {
    for (auto& window : windows) {
      if (window->label() == label) return window.get();
    }
    return nullptr;
  }
  Result<platform::Done> request_exit(int code) override {
    exit_requests.push_back(code);
    if (!loop_running) return Error{"the event loop is not running"};
    return platform::Done{};
  }
  void dispatch_menu_event(std::string_view) override {}
  std::optional<CommandOutcome> dispatch_command(std::string_view, const CallArgs&,
                                                 const std::shared_ptr<EventEmitter>&) override {
    return std::nullopt;
  }
  int run() override { return 0; }

  FakeWindow& add_window(std::string label) {
    return *windows.emplace_back(std::make_unique<FakeWindow>(std::move(label)));
  }

  AppConfig config_;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<int> exit_requests;
  bool loop_running = true;
};

// Keeps the icons handed to it; fails when told to.
class FakeTray final : public platform::TrayService {
 public:
  Result<platform::Done> add_icon(platform::TrayIconSpec spec) override {
    if (refuse) return Error{*refuse};
    icons.push_back(std::move(spec));
    return platform::Done{};
  }

  std::vector<platform::TrayIconSpec> icons;
  std::optional<std::string> refuse;
};
