#pragma once

#include "platform/hooked_app.h"

// The backends' shared part alone, without windows or an event loop.
class BareApp final : public platform::HookedApp {
 public:
  BareApp() : HookedApp(AppConfig{}, platform::Hooks{}) {}
  platform::Window* find_window(std::string_view) override { return nullptr; }
  Result<platform::Done> request_exit(int) override { return platform::Done{}; }
  int run() override { return 0; }
  using HookedApp::recover_page;
};
