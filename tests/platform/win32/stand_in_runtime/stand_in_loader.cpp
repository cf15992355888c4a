// A stand-in for WebView2Loader.dll, for the tests under Wine only (never
// shipped): it makes stand-in environment, controller and web view objects,
// and once the program navigates, plays a page: the start page and its files
// requested through the program's resource handler, then calls posted with
// the run's key (and one without it). Every step, and every script the
// program runs, is one line of the log the test reads.
//
// TALVO_STAND_IN_LOG      the log's path
// TALVO_STAND_IN_CONTROLLER_FAILURES
//                         failure codes the first controller requests get,
//                         comma-separated (0x80070005,...)
#include <cstdlib>
#include <regex>
#include <sstream>

#include "fake_event_args.h"
#include "stand_in_web_view.h"

namespace {

using stand_in::ComPtr;
using stand_in::later;
using stand_in::narrow;
using stand_in::note;
using stand_in::widen;

std::vector<HRESULT> controller_failures() {
  std::vector<HRESULT> codes;
  const char* listed = std::getenv("TALVO_STAND_IN_CONTROLLER_FAILURES");
  std::stringstream list(listed ? listed : "");
  for (std::string code; std::getline(list, code, ',');) {
    codes.push_back(static_cast<HRESULT>(std::stoul(code, nullptr, 16)));
  }
  return codes;
}

// The page the stand-in plays, from the navigation on.
class Page {
 public:
  explicit Page(ComPtr<stand_in::WebView> web_view) : web_view_(std::move(web_view)) {}

  void load(const std::wstring& address) {
    auto navigation = fake_make<fake::NavigationArgs>(address);
    web_view_->navigation_starting->Invoke(web_view_.Get(), navigation.Get());
    if (navigation->cancelled) return note("navigation cancelled " + narrow(address.c_str()));
    web_view_->source = address;
    const std::string start_page = request(address);
    // Every file the start page names from the origin's root.
    const std::string origin =
        narrow(address.c_str()).substr(0, narrow(address.c_str()).find('/', 8));
    const std::regex named(R"re((?:src|href)="(/[^"]+)")re");
    for (std::sregex_iterator it(start_page.begin(), start_page.end(), named), end; it != end;
         ++it) {
      request(widen(origin + (*it)[1].str()));
    }
    note("loaded");
    post_calls();
  }

 private:
  template <typename Fake, typename... Args>
  static ComPtr<Fake> fake_make(Args&&... args) {
    ComPtr<Fake> object;
    object.Attach(new Fake(std::forward<Args>(args)...));
    return object;
  }

  // The body of the answer, after noting its status, reason and type.
  std::string request(const std::wstring& address) {
    auto args = fake_make<fake::RequestArgs>(address);
    web_view_->resource_requested->Invoke(web_view_.Get(), args.Get());
    if (!args->answered) {
      note("GET " + narrow(address.c_str()) + " unanswered");
      return {};
    }
    const fake::MadeResponse& made = *args->answered;
    std::smatch type;
    const std::string headers = narrow(made.headers.c_str());
    std::regex_search(headers, type, std::regex("Content-Type: ([^\r\n]*)"));
    note("GET " + narrow(address.c_str()) + " " + std::to_string(made.status) + " " +
         narrow(made.reason.c_str()) + " " + (type.empty() ? "" : type[1].str()) + " " +
         std::to_string(made.body.size()));
    return std::string(made.body.begin(), made.body.end());
  }

  void post(const std::string& key, const std::string& cmd, const std::string& payload,
            int answer) {
    const std::string message = R"({"cmd":")" + cmd + R"(","callback":1,"error":2,"key":")" + key +
                                R"(","headers":{},"payload":)" + payload + R"(,"answer":)" +
                                std::to_string(answer) + "}";
    auto args = fake_make<fake::MessageArgs>(web_view_->source, widen(message));
    web_view_->message_received->Invoke(web_view_.Get(), args.Get());
  }

  void post_calls() {
    std::smatch key;
    const std::string& script = web_view_->start_scripts.empty() ? "" : web_view_->start_scripts[0];
    if (!std::regex_search(script, key, std::regex("const invokeKey = '([^']+)';"))) {
      return note("no run key in the start-up script");
    }
    post(key[1], "plugin:event|listen",
         R"("{\"event\":\"tick\",\"target\":{\"kind\":\"Any\"},\"handler\":7}")", 11);
    post(key[1], "plugin:event|listen",
         R"("{\"event\":\"finished\",\"target\":{\"kind\":\"Any\"},\"handler\":8}")", 12);
    post("not-the-key", "stop_pomodoro", R"("{}")", 13);
    post(key[1], "start_pomodoro", R"("{\"workSeconds\":2,\"breakSeconds\":1,\"sessions\":1}")",
         14);
  }

  ComPtr<stand_in::WebView> web_view_;
};

// The fake's responses, with controllers of the stand-in web view.
class Environment final : public fake::Environment {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    if (!failures_.empty()) {
      const HRESULT failure = failures_.front();
      failures_.erase(failures_.begin());
      note("controller fails");
      later([done, failure] { done->Invoke(failure, nullptr); });
      return S_OK;
    }
    note("controller");
    ComPtr<stand_in::WebView> web_view;
    web_view.Attach(new stand_in::WebView);
    auto page = std::make_shared<Page>(web_view);
    web_view->on_navigate = [page](const std::wstring& address) { page->load(address); };
    ComPtr<stand_in::Controller> controller;
    controller.Attach(new stand_in::Controller(web_view));
    later([done, controller] { done->Invoke(S_OK, controller.Get()); });
    return S_OK;
  }

 private:
  std::vector<HRESULT> failures_ = controller_failures();
};

std::string option(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (!options || FAILED((options->*getter)(&value))) return "failed";
  std::string text = narrow(value);
  CoTaskMemFree(value);
  return text;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof L"0.0.0.0"));
  std::wmemcpy(*version, L"0.0.0.0", 8);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using Options = ICoreWebView2EnvironmentOptions;
  note("environment data " + narrow(user_data_folder));
  note("arguments " + option(options, &Options::get_AdditionalBrowserArguments));
  note("language " + option(options, &Options::get_Language));
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  later([done] {
    ComPtr<Environment> environment;
    environment.Attach(new Environment);
    done->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}
