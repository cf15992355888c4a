#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/page_origin.h"
#include "platform/shell.h"
#include "platform/tray_service.h"

// A web view that keeps what it is handed, and lets its document go when told.
class FakeWebView final : public platform::WebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  void add_start_script(std::string source) override { start_scripts.push_back(std::move(source)); }
  void on_script_message(std::string, platform::ScriptMessageHandler on_message) override {
    handler = std::move(on_message);
  }
  void evaluate_script(std::string source) override { scripts.push_back(std::move(source)); }
  void call_function(std::string, std::string message) override {
    messages.push_back(std::move(message));
  }
  std::string uri() const override { return std::string(kPageOrigin) + "/index.html"; }
  void on_document_gone(std::function<void()> on_gone) override {
    document_gone = std::move(on_gone);
  }

  std::vector<std::string> start_scripts;
  platform::ScriptMessageHandler handler;
  std::vector<std::string> scripts;
  // What each function call carried.
  std::vector<std::string> messages;
  std::function<void()> document_gone;

 private:
  std::string label_;
};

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
  FakeWebView& web_view() override { return view_; }

  std::vector<std::string> calls;
  bool visible = false;
  bool fail = false;

 private:
  std::string label_;
  FakeWebView view_{label_};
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
  // Records the command and the events it was given; no command answers.
  std::optional<CommandOutcome> dispatch_command(
      std::string_view name, const CallArgs&,
      const std::shared_ptr<EventEmitter>& events) override {
    commands.emplace_back(name);
    command_events = events;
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
  std::vector<std::string> commands;
  std::shared_ptr<EventEmitter> command_events;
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
