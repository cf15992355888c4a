#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "assets/asset_server.h"
#include "platform/page_recovery.h"
#include "platform/shell.h"

// What the web view's events decide, each handler apart from the view that
// registers it.
namespace platform {

// Cancels a navigation, of the top document or of a frame, that leaves the
// page origin.
HRESULT keep_navigation_to_page_origin(ICoreWebView2NavigationStartingEventArgs* args);

// Opens no new window: window.open gets null, a link to a new window does nothing.
HRESULT refuse_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);

// Serves one address; `range` is the request's Range header, empty when it
// has none, and `method` the request's method.
using PageServer = std::function<AssetResponse(std::string_view address, std::string_view range,
                                               std::string_view method)>;

// Answers one request of the page origin, synchronously and whatever its
// method, with the status, headers and body that `serve` gives. The web view
// reads the whole stream it is given and does not look at Content-Range, so
// for a Range request the stream holds only the part asked for.
HRESULT answer_page_request(ICoreWebView2Environment* environment,
                            ICoreWebView2WebResourceRequestedEventArgs* args,
                            const PageServer& serve);

// Hands a message the top document posted to `handler`, when the document is
// of the page origin and the message names its answer callback. The answer
// goes back through `view` as a script, also when the handler drops the call.
HRESULT receive_page_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                             const ScriptMessageHandler& handler, WebView& view);

// How the host brings back a page lost with one of the web view's processes.
enum class PageRestore { reload, new_web_view };

struct PageFailure {
  PageLoss loss;
  PageRestore restore;
};

// What the host knows of its web view's processes between their events.
struct ProcessWatch {
  // The page stopped answering and has not answered the probe since.
  bool unanswered = false;
  // A lost browser process is replaced only once it has exited and the web
  // view has said that it failed, in whichever order the two are told.
  bool browser_failed = false;
  bool browser_exited = false;
  // The host is ending the render process of a hung page: its exit is that
  // page's loss.
  bool ending_hung = false;
};

// What the host does about one event of its web view's processes: ask the
// page to answer, end the render process of a hung page, and bring back a
// lost page.
struct ProcessStep {
  bool probe = false;
  bool end_renderer = false;
  std::optional<PageFailure> failure;
};

// A render process that exits loses the page, which is loaded again. One
// that stops answering is only asked to answer: the runtime says so every
// few seconds while the page does not take input, also when the system is
// merely busy, so the page is taken as hung only when it is still silent at
// the next report. A browser process that exits takes the web view with it:
// the environment and controller are made again once it has exited. The web
// view gets over the other processes' failures by itself (a frame's, the
// GPU's, a helper's): nothing.
ProcessStep on_process_failed(ProcessWatch& watch, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
// The page hangs: told by the runtime, or by its scripts left unanswered.
// Reloading a hung page may keep its process, so the process is ended, once,
// and the page comes back as from a render process that exited.
ProcessStep on_page_hung(ProcessWatch& watch);
// No render process of the hung page could be ended: the web view is made
// anew, which takes its processes with it.
ProcessStep on_renderer_not_ended(ProcessWatch& watch);
// The browser process exited: normally after the host let go of it, or failed.
ProcessStep on_browser_process_exited(ProcessWatch& watch,
                                      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind);

// A string the web view allocated, as UTF-8; freed here.
std::string take_string(LPWSTR text);

}  // namespace platform
