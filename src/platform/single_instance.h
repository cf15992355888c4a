#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Held by the first running instance of the program for its whole life.
class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
};

// Claims `app_id` on the session bus. In the first instance, returns the
// claim; `on_activate` then runs on the main thread each time the program is
// launched again. In a later instance, asks the first one to activate and
// returns nullptr: that launch should end. Without a session bus every
// instance runs on its own.
std::unique_ptr<SingleInstance> claim_single_instance(const std::string& app_id,
                                                      std::function<void()> on_activate);

}  // namespace platform
