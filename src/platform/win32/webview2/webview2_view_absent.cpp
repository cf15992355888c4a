#include "webview2_view.h"

// The page area of a test build of the window shell, for machines that can
// have no WebView2 Runtime (Wine): it takes the bridge's scripts and handler
// and shows nothing, so the window, the tray and the single instance can be
// tried there.
namespace platform {

WebView2View::WebView2View(std::string label, PageLossHandler on_lost)
    : label_(std::move(label)), on_lost_(std::move(on_lost)) {}

WebView2View::~WebView2View() = default;

void WebView2View::add_start_script(std::string source) {
  start_scripts_.push_back(std::move(source));
}

void WebView2View::on_script_message(std::string, ScriptMessageHandler handler) {
  message_handler_ = std::move(handler);
}

void WebView2View::evaluate_script(std::string) {}

void WebView2View::call_function(std::string, std::string) {}

std::string WebView2View::uri() const { return {}; }

void WebView2View::on_document_gone(std::function<void()> handler) {
  on_document_gone_ = std::move(handler);
}

Result<Done> WebView2View::start(HWND parent, const WindowSettings& settings, const std::string&) {
  parent_ = parent;
  settings_ = settings;
  return Done{};
}

void WebView2View::set_zoom(double zoom) { zoom_ = zoom; }

void WebView2View::on_page_scale(std::function<void(double scale)> handler) {
  on_page_scale_ = std::move(handler);
}

}  // namespace platform
