// A stand-in for WebView2Loader.dll, for the tests under Wine only (never
// shipped): it makes stand-in environment, controller and web view objects,
// and once the program navigates, plays a page: the start page and its files
// requested through the program's resource handler, then calls posted with
// the run's key (and one without it), then what the scenario asks. Every
// step, and every script the program runs, is one line of the log the test
// reads.
//
// TALVO_STAND_IN_LOG      the log's path
// TALVO_STAND_IN_CONTROLLER_FAILURES
//                         failure codes the first controller requests get,
//                         whichever environment they go to, comma-separated
//                         (0x80070005,...)
// TALVO_STAND_IN_SCENARIO what happens once the page has loaded:
//   render-exited         its render process exits, once
//   render-exits-always   its render process exits after every load
//   unresponsive-once     it stops answering input once, and answers the probe;
//                         later once more, and answers again
//   unresponsive-twice    it is reported unresponsive twice and answers nothing;
//                         its render process is a real one (below)
//   unresponsive-twice-unlisted
//                         the same, with no render process listed
//   browser-exited        the browser process fails: ProcessFailed, then
//                         BrowserProcessExited
//   browser-exit-first    the same, BrowserProcessExited first
//   ranges:/a.mp3,/b.mp3  byte ranges of each file asked for: the whole from
//                         0, a middle part and one past the end
//   hangs-while-hidden    a run of a 45-second work phase starts; once the
//                         window hides, the page answers no script, and no
//                         report comes (no input reaches a hidden page). Its
//                         render process is a real one (rundll32), listed
//                         with the program's own as the browser process:
//                         ended, its exit is reported as a crash is
// TALVO_STAND_IN_TEXT_SCALE
//                         the user's text size (1.5 for 150 %), by which the
//                         page is drawn larger than the monitor's scale
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <utility>

#include "fake_event_args.h"
#include "stand_in_web_view.h"

namespace {

using stand_in::ComPtr;
using stand_in::later;
using stand_in::narrow;
using stand_in::note;
using stand_in::widen;

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream list(text);
  for (std::string part; std::getline(list, part, ',');) parts.push_back(part);
  return parts;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Shared by every environment the program makes, so that a retry from a new
// environment meets the next failure.
std::vector<HRESULT>& controller_failures() {
  static std::vector<HRESULT> codes = [] {
    std::vector<HRESULT> listed;
    for (const std::string& code : split(variable("TALVO_STAND_IN_CONTROLLER_FAILURES"))) {
      listed.push_back(static_cast<HRESULT>(std::stoul(code, nullptr, 16)));
    }
    return listed;
  }();
  return codes;
}

// Runs `step` after `hops` turns of the message loop: after whatever the
// program queued in answer to the step before.
void after_hops(int hops, std::function<void()> step) {
  if (hops == 0) return step();
  later([hops, step = std::move(step)] { after_hops(hops - 1, step); });
}

// FNV-1a, 64 bits: the test checks the bytes served against the file's.
std::uint64_t fingerprint(const std::vector<unsigned char>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string header(const std::string& headers, const std::string& name) {
  std::smatch value;
  if (!std::regex_search(headers, value, std::regex(name + ": ([^\r\n]*)"))) return "-";
  return value[1].str();
}

class BrowserExitArgs final
    : public platform::ComObject<ICoreWebView2BrowserProcessExitedEventArgs,
                                 IID_ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    *id = 1;
    return S_OK;
  }
};

class ProcessInfo final
    : public platform::ComObject<ICoreWebView2ProcessInfo, IID_ICoreWebView2ProcessInfo> {
 public:
  ProcessInfo(DWORD id, COREWEBVIEW2_PROCESS_KIND kind) : id_(id), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessId(INT32* id) override {
    *id = static_cast<INT32>(id_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_PROCESS_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  DWORD id_;
  COREWEBVIEW2_PROCESS_KIND kind_;
};

class ProcessInfos final : public platform::ComObject<ICoreWebView2ProcessInfoCollection,
                                                      IID_ICoreWebView2ProcessInfoCollection> {
 public:
  explicit ProcessInfos(std::vector<ComPtr<ProcessInfo>> infos) : infos_(std::move(infos)) {}
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    *count = static_cast<UINT32>(infos_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ProcessInfo** info) override {
    if (index >= infos_.size()) return E_INVALIDARG;
    *info = infos_[index].Get();
    (*info)->AddRef();
    return S_OK;
  }

 private:
  std::vector<ComPtr<ProcessInfo>> infos_;
};

// The path of this DLL, for a process of its own to load it.
std::wstring own_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_path), &self);
  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(self, path, MAX_PATH);
  return path;
}

// A render process of the page: a real process (rundll32 running
// `stand_in_renderer`, which waits for ever) that the program may end.
class Renderer {
 public:
  // `on_exit` runs from the message loop once the process has ended.
  void start(std::function<void()> on_exit) {
    if (process_) return;
    std::wstring command = L"rundll32.exe \"" + own_path() + L"\",stand_in_renderer";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION made{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &made)) {
      return note("the render process did not start (error " + std::to_string(GetLastError()) +
                  ")");
    }
    CloseHandle(made.hThread);
    process_ = made.hProcess;
    id_ = made.dwProcessId;
    on_exit_ = std::move(on_exit);
    RegisterWaitForSingleObject(&wait_, process_, exited, this, INFINITE, WT_EXECUTEONLYONCE);
    note("render process started");
  }

  std::optional<DWORD> id() const { return process_ ? std::optional(id_) : std::nullopt; }

 private:
  static void CALLBACK exited(void* self, BOOLEAN) {
    later([renderer = static_cast<Renderer*>(self)] { renderer->gone(); });
  }

  void gone() {
    UnregisterWaitEx(wait_, nullptr);
    CloseHandle(process_);
    process_ = nullptr;
    note("render process ended");
    if (on_exit_) std::exchange(on_exit_, nullptr)();
  }

  HANDLE process_ = nullptr;
  HANDLE wait_ = nullptr;
  DWORD id_ = 0;
  std::function<void()> on_exit_;
};

class Environment;

// The page the stand-in plays, from the navigation on.
class Page {
 public:
  Page(ComPtr<stand_in::WebView> web_view, Environment& environment)
      : web_view_(std::move(web_view)), environment_(environment) {}

  void load(const std::wstring& address) {
    auto navigation = fake_make<fake::NavigationArgs>(address);
    web_view_->navigation_starting->Invoke(web_view_.Get(), navigation.Get());
    if (navigation->cancelled) return note("navigation cancelled " + narrow(address.c_str()));
    if (web_view_->content_loading) web_view_->content_loading->Invoke(web_view_.Get(), nullptr);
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
    ++loads_in_process;
    if (scenario() == "hangs-while-hidden" || scenario() == "unresponsive-twice") start_renderer();
    post_calls();
    play_scenario();
  }

 private:
  template <typename Fake, typename... Args>
  static ComPtr<Fake> fake_make(Args&&... args) {
    ComPtr<Fake> object;
    object.Attach(new Fake(std::forward<Args>(args)...));
    return object;
  }

  void fail(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    note("process failed " + std::to_string(kind));
    auto args = fake_make<fake::ProcessFailedArgs>(kind);
    web_view_->process_failed->Invoke(web_view_.Get(), args.Get());
  }

  static std::string scenario() { return variable("TALVO_STAND_IN_SCENARIO"); }
  void play_scenario();
  void exit_browser_process();
  void start_renderer();

  void request_ranges(const std::string& origin, const std::string& paths) {
    for (const std::string& path : split(paths)) {
      for (const wchar_t* range : {L"bytes=0-", L"bytes=1000-1999", L"bytes=999999999-"}) {
        auto args = fake_make<fake::RequestArgs>(widen(origin + path), L"GET", range);
        web_view_->resource_requested->Invoke(web_view_.Get(), args.Get());
        if (!args->answered) {
          note("RANGE " + path + " " + narrow(range) + " unanswered");
          continue;
        }
        const fake::MadeResponse& made = *args->answered;
        const std::string headers = narrow(made.headers.c_str());
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(fingerprint(made.body)));
        note("RANGE " + path + " " + narrow(range) + " " + std::to_string(made.status) + " " +
             header(headers, "Content-Range") + " " + header(headers, "Content-Length") + " " +
             std::to_string(made.body.size()) + " " + hash);
      }
    }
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
    // Long enough for a hang to be found during the run.
    const std::string run = scenario() == "hangs-while-hidden"
                                ? R"("{\"workSeconds\":45,\"breakSeconds\":5,\"sessions\":1}")"
                                : R"("{\"workSeconds\":2,\"breakSeconds\":1,\"sessions\":1}")";
    post(key[1], "start_pomodoro", run, 14);
  }

  ComPtr<stand_in::WebView> web_view_;
  Environment& environment_;
  // Every page of every web view the program makes: the scenario plays once.
  static inline int loads_in_process = 0;
};

// Controllers of the stand-in web view, the fake's responses, and the
// browser process's exit.
class Environment final
    : public platform::ComObject<ICoreWebView2Environment8, IID_ICoreWebView2Environment8> {
 public:
  // The versions before the eighth, which it extends.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    for (const IID* older : {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                             &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                             &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                             &IID_ICoreWebView2Environment7}) {
      if (object && IsEqualIID(id, *older)) {
        *object = static_cast<ICoreWebView2Environment8*>(this);
        AddRef();
        return S_OK;
      }
    }
    return ComObject::QueryInterface(id, object);
  }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    std::vector<HRESULT>& failures = controller_failures();
    if (!failures.empty()) {
      const HRESULT failure = failures.front();
      failures.erase(failures.begin());
      note("controller fails");
      later([done, failure] { done->Invoke(failure, nullptr); });
      return S_OK;
    }
    note("controller");
    // Set by the program before it asked for the controller, as the runtime reads it.
    wchar_t colour[16] = L"";
    GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", colour, 16);
    note("background " + narrow(colour));
    ComPtr<stand_in::WebView> web_view;
    web_view.Attach(new stand_in::WebView);
    auto page = std::make_shared<Page>(web_view, *this);
    web_view->on_navigate = [page](const std::wstring& address) { page->load(address); };
    ComPtr<stand_in::Controller> controller;
    const std::string text_scale = variable("TALVO_STAND_IN_TEXT_SCALE");
    const double scale =
        GetDpiForWindow(parent) / 96.0 * (text_scale.empty() ? 1.0 : std::stod(text_scale));
    controller.Attach(new stand_in::Controller(web_view, scale));
    later([done, controller] { done->Invoke(S_OK, controller.Get()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    return responses_.CreateWebResourceResponse(content, status, reason, headers, response);
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(
      ICoreWebView2BrowserProcessExitedEventHandler* handler, EventRegistrationToken*) override {
    browser_exited_ = handler;
    return S_OK;
  }

  // The program's own process stands for the browser process: ending it
  // would end the program.
  HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection** infos) override {
    std::vector<ComPtr<ProcessInfo>> listed;
    const auto add = [&listed](DWORD id, COREWEBVIEW2_PROCESS_KIND kind) {
      ComPtr<ProcessInfo> info;
      info.Attach(new ProcessInfo(id, kind));
      listed.push_back(info);
    };
    add(GetCurrentProcessId(), COREWEBVIEW2_PROCESS_KIND_BROWSER);
    if (const auto id = renderer.id()) add(*id, COREWEBVIEW2_PROCESS_KIND_RENDERER);
    note("process infos");
    *infos = new ProcessInfos(std::move(listed));
    return S_OK;
  }

  Renderer renderer;

  void exit_browser_process() {
    note("browser process exits");
    if (!browser_exited_) return note("nobody listens for the browser process's exit");
    ComPtr<BrowserExitArgs> args;
    args.Attach(new BrowserExitArgs);
    browser_exited_->Invoke(this, args.Get());
  }

  // What neither the program nor the scenario uses.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                     ICoreWebView2WebResourceRequest**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(ICoreWebView2ProcessInfosChangedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  fake::Environment responses_;
  ComPtr<ICoreWebView2BrowserProcessExitedEventHandler> browser_exited_;
};

void Page::exit_browser_process() { environment_.exit_browser_process(); }

void Page::start_renderer() {
  environment_.renderer.start(
      [this] { fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED); });
}

void Page::play_scenario() {
  const std::string scenario = Page::scenario();
  const bool first = loads_in_process == 1;
  // Long enough for the program's answer to one step to be done before the next.
  constexpr int kSettle = 8;
  if (scenario == "render-exits-always" || (scenario == "render-exited" && first)) {
    fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  } else if (scenario == "unresponsive-once" && first) {
    fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    after_hops(kSettle, [this] {
      fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      after_hops(kSettle, [] { note("settled"); });
    });
  } else if (scenario.starts_with("unresponsive-twice") && first) {
    web_view_->hung = true;
    fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    after_hops(kSettle,
               [this] { fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE); });
  } else if (scenario == "browser-exited" && first) {
    fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    after_hops(kSettle, [this] { exit_browser_process(); });
  } else if (scenario == "browser-exit-first" && first) {
    exit_browser_process();
    after_hops(kSettle, [this] { fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED); });
  } else if (scenario == "hangs-while-hidden" && first) {
    web_view_->hang_when_hidden = true;
  } else if (scenario.starts_with("ranges:") && first) {
    const std::string address = narrow(web_view_->source.c_str());
    request_ranges(address.substr(0, address.find('/', 8)), scenario.substr(7));
    note("ranges done");
  }
}

std::string option(ICoreWebView2EnvironmentOptions* options,
                   HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (!options || FAILED((options->*getter)(&value))) return "failed";
  std::string text = narrow(value);
  CoTaskMemFree(value);
  return text;
}

}  // namespace

// The render process's work, run by rundll32: waiting until it is ended.
extern "C" __declspec(dllexport) void CALLBACK stand_in_renderer(HWND, HINSTANCE, LPSTR, int) {
  Sleep(INFINITE);
}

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
