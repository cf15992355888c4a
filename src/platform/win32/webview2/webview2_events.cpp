#include "webview2_events.h"

#include <shlwapi.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <optional>

#include "bridge_answer.h"
#include "page_response.h"
#include "platform/page_origin.h"
#include "platform/win32/wide_text.h"
#include "utf8_text.h"

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

// The answer to one posted call. Runs the page's answer callback with nothing
// when the handler lets go of the call unanswered.
class AnswerSlot {
 public:
  AnswerSlot(WebView& view, std::uint32_t callback_id) : view_(view), callback_id_(callback_id) {}
  ~AnswerSlot() {
    if (!answered_) view_.evaluate_script(answer_script(callback_id_, std::nullopt));
  }
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;

  void answer(const std::string& json) {
    if (answered_.exchange(true)) return;
    view_.evaluate_script(answer_script(callback_id_, json));
  }

 private:
  WebView& view_;
  std::uint32_t callback_id_;
  std::atomic<bool> answered_ = false;
};

}  // namespace

std::string take_string(LPWSTR text) {
  if (!text) return {};
  std::string utf8 = utf8_text(text);
  CoTaskMemFree(text);
  return utf8;
}

HRESULT keep_navigation_to_page_origin(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR target = nullptr;
  if (FAILED(args->get_Uri(&target)) || !is_page_address(take_string(target))) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

ProcessStep on_process_failed(ProcessWatch& watch, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      const PageLoss loss =
          watch.ending_hung ? PageLoss::content_process_hung : PageLoss::content_process_ended;
      watch.unanswered = false;
      watch.ending_hung = false;
      return {.failure = PageFailure{loss, PageRestore::reload}};
    }
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (watch.ending_hung) return {};
      if (!watch.unanswered) {
        watch.unanswered = true;
        return {.probe = true, .failure = std::nullopt};
      }
      watch.unanswered = false;
      return on_page_hung(watch);
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      watch.browser_failed = true;
      break;
    default:
      return {};
  }
  if (!watch.browser_exited) return {};
  watch = ProcessWatch{};
  return {.failure = PageFailure{PageLoss::browser_process_ended, PageRestore::new_web_view}};
}

ProcessStep on_page_hung(ProcessWatch& watch) {
  if (watch.ending_hung) return {};
  watch.ending_hung = true;
  return {.end_renderer = true, .failure = std::nullopt};
}

ProcessStep on_renderer_not_ended(ProcessWatch& watch) {
  watch.ending_hung = false;
  watch.unanswered = false;
  return {.failure = PageFailure{PageLoss::content_process_hung, PageRestore::new_web_view}};
}

ProcessStep on_browser_process_exited(ProcessWatch& watch,
                                      COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND kind) {
  // A normal exit of a process the web view did not report failed is the
  // host's own doing: a controller closed or an environment let go.
  if (kind != COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED && !watch.browser_failed) return {};
  watch.browser_exited = true;
  if (!watch.browser_failed) return {};
  watch = ProcessWatch{};
  return {.failure = PageFailure{PageLoss::browser_process_ended, PageRestore::new_web_view}};
}

HRESULT refuse_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled, and no window given: the web view opens none.
  args->put_Handled(TRUE);
  return S_OK;
}

HRESULT answer_page_request(ICoreWebView2Environment* environment,
                            ICoreWebView2WebResourceRequestedEventArgs* args,
                            const PageServer& serve) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR address = nullptr;
  if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&address))) return S_OK;
  std::string uri = take_string(address);
  // A request without the header, or whose headers cannot be read, asks for
  // the whole file.
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  LPWSTR range = nullptr;
  if (SUCCEEDED(request->get_Headers(&headers))) (void)headers->GetHeader(L"Range", &range);
  LPWSTR method = nullptr;
  (void)request->get_Method(&method);
  const AssetResponse answer = serve(uri, take_string(range), take_string(method));

  ComPtr<IStream> body;
  const std::span<const std::uint8_t> bytes = answer.body.view();
  body.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
  if (!body) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment->CreateWebResourceResponse(
      body.Get(), answer.status, wide_text(reason_phrase(answer.status)).c_str(),
      wide_text(header_lines(answer)).c_str(), &response);
  if (FAILED(made)) return made;
  return args->put_Response(response.Get());
}

HRESULT receive_page_message(ICoreWebView2WebMessageReceivedEventArgs* args,
                             const ScriptMessageHandler& handler, WebView& view) {
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source)) || !is_page_address(take_string(source))) return S_OK;
  LPWSTR message = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&message))) return S_OK;
  std::string json = take_string(message);
  const auto callback_id = answer_callback_id(json);
  if (!callback_id || !handler) return S_OK;
  auto slot = std::make_shared<AnswerSlot>(view, *callback_id);
  handler(std::move(json), [slot](std::string answer) { slot->answer(answer); });
  return S_OK;
}

}  // namespace platform
