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
  // Calls, in the same order as the scripts above, a function in the page
  // whose body is `body` and whose one parameter `message` holds the string
  // `message`. The page's engine compiles a body once however often it is
  // called, so what changes from call to call travels in `message`.
  virtual bool call_function(std::string_view webview_label, std::string body,
                             std::string message) = 0;
  // Maximises the window or restores it; a window that may not be maximised
  // stays as it is.
  virtual void toggle_maximize(std::string_view window_label) = 0;
};
