#pragma once

#include <string>
#include <string_view>

// What the bridge needs of the window shell.
class BridgeHost {
 public:
  virtual ~BridgeHost() = default;
  // Hands a script to the web view of `webview_label`. Callable from any
  // thread; the web view runs scripts in the order they were handed over.
  // Must not block, least of all on the main thread: a timer worker calls it
  // for each event while it holds the run hand-over lock, which a start on
  // the main thread waits for.
  virtual bool evaluate_script(std::string_view webview_label, std::string script) = 0;
  // Maximises the window or restores it; a window that may not be maximised
  // stays as it is.
  virtual void toggle_maximize(std::string_view window_label) = 0;
};
