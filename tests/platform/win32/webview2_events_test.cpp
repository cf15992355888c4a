#include "platform/win32/webview2/webview2_events.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/webview_bridge.h"
#include "bare_app.h"
#include "built_config.h"
#include "fake_app.h"
#include "fake_event_args.h"
#include "fixture_files.h"
#include "platform/win32/main_thread_queue.h"
#include "platform/win32/webview2/utf8_text.h"
#include "platform/win32/wide_text.h"

namespace {

using Microsoft::WRL::ComPtr;

std::wstring at(std::string_view rest) {
  return platform::wide_text(std::string(kPageOrigin) + std::string(rest));
}

template <typename Fake, typename... Args>
ComPtr<Fake> make(Args&&... args) {
  ComPtr<Fake> object;
  object.Attach(new Fake(std::forward<Args>(args)...));
  return object;
}

TEST(NavigationStarting, StaysOnThePageOrigin) {
  const std::pair<std::wstring, bool> cases[] = {
      {at("/index.html"), false},
      {at(""), false},
      {at("/assets/index-Fixture1.js?v=2#top"), false},
      {L"https://elsewhere.example/", true},
      {at(".elsewhere.example/"), true},
      {at(":8080/"), true},
      {L"https://talvo.localhost/", true},
      {L"about:blank", true},
      {L"file:///C:/Windows/win.ini", true},
      {L"", true},
  };
  for (const auto& [uri, cancelled] : cases) {
    auto args = make<fake::NavigationArgs>(uri);
    ASSERT_EQ(platform::keep_navigation_to_page_origin(args.Get()), S_OK);
    EXPECT_EQ(args->cancelled, cancelled ? TRUE : FALSE) << platform::utf8_text(uri);
  }
}

TEST(NewWindowRequested, IsHandledWithoutAWindow) {
  auto args = make<fake::NewWindowArgs>();
  ASSERT_EQ(platform::refuse_new_window(args.Get()), S_OK);
  EXPECT_TRUE(args->handled);
  EXPECT_FALSE(args->window_given);
}

using platform::PageFailure;
using platform::PageLoss;
using platform::PageRestore;
using platform::ProcessStep;
using platform::ProcessWatch;

void expect_step(const ProcessStep& step, const ProcessStep& expected, const std::string& what) {
  EXPECT_EQ(step.probe, expected.probe) << what;
  EXPECT_EQ(step.end_renderer, expected.end_renderer) << what;
  ASSERT_EQ(step.failure.has_value(), expected.failure.has_value()) << what;
  if (!step.failure) return;
  EXPECT_EQ(step.failure->loss, expected.failure->loss) << what;
  EXPECT_EQ(step.failure->restore, expected.failure->restore) << what;
}

TEST(ProcessFailed, EachKindOnItsOwn) {
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    ProcessStep step;
  };
  const Case cases[] = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
       {.failure = PageFailure{PageLoss::content_process_ended, PageRestore::reload}}},
      // Perhaps only a busy system: the page is asked to answer, nothing more.
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
       {.probe = true, .failure = {}}},
      // Nothing until the browser process has exited.
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, {}},
      // The web view starts these again itself; the page goes on.
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, {}},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, {}},
  };
  for (const Case& c : cases) {
    ProcessWatch watch;
    expect_step(platform::on_process_failed(watch, c.kind), c.step, std::to_string(c.kind));
  }
}

TEST(ProcessFailed, AHungPageHasItsRenderProcessEndedAndComesBackAsFromItsExit) {
  constexpr auto kUnresponsive = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  constexpr auto kExited = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  const ProcessStep probe{.probe = true, .failure = {}};
  const ProcessStep end{.end_renderer = true, .failure = {}};
  const ProcessStep hung_reload{
      .failure = PageFailure{PageLoss::content_process_hung, PageRestore::reload}};
  const ProcessStep ended_reload{
      .failure = PageFailure{PageLoss::content_process_ended, PageRestore::reload}};
  {
    // Still silent at the runtime's second report.
    ProcessWatch watch;
    expect_step(platform::on_process_failed(watch, kUnresponsive), probe, "first report");
    expect_step(platform::on_process_failed(watch, kUnresponsive), end, "second report");
    // Ended once: the reports and the watch's verdicts until its exit ask nothing more.
    expect_step(platform::on_process_failed(watch, kUnresponsive), {}, "report while ending");
    expect_step(platform::on_page_hung(watch), {}, "verdict while ending");
    expect_step(platform::on_process_failed(watch, kExited), hung_reload, "its exit");
    // A new page starts afresh.
    expect_step(platform::on_process_failed(watch, kUnresponsive), probe, "new page");
    // It answered the probe: the next report is a new spell of silence.
    watch.unanswered = false;
    expect_step(platform::on_process_failed(watch, kUnresponsive), probe, "answered");
  }
  {
    // Its scripts unanswered, with no report of the runtime's (no input).
    ProcessWatch watch;
    expect_step(platform::on_page_hung(watch), end, "the watch's verdict");
    expect_step(platform::on_process_failed(watch, kExited), hung_reload, "its exit");
    expect_step(platform::on_process_failed(watch, kExited), ended_reload, "a later crash");
  }
  {
    // Nothing could be ended: a new web view, whose loss is no hang.
    ProcessWatch watch;
    expect_step(platform::on_page_hung(watch), end, "the watch's verdict");
    expect_step(platform::on_renderer_not_ended(watch),
                {.failure = PageFailure{PageLoss::content_process_hung, PageRestore::new_web_view}},
                "nothing ended");
    expect_step(platform::on_process_failed(watch, kExited), ended_reload, "a later crash");
    expect_step(platform::on_page_hung(watch), end, "hung again");
  }
}

TEST(ProcessFailed, ALostBrowserProcessIsReplacedOnlyOnceItHasExitedInEitherOrder) {
  constexpr auto kBrowser = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  constexpr auto kFailed = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
  constexpr auto kNormal = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_NORMAL;
  const ProcessStep again{
      .failure = PageFailure{PageLoss::browser_process_ended, PageRestore::new_web_view}};
  {
    ProcessWatch watch;
    expect_step(platform::on_process_failed(watch, kBrowser), {}, "failure first");
    expect_step(platform::on_browser_process_exited(watch, kNormal), again, "then the exit");
    expect_step(platform::on_browser_process_exited(watch, kNormal), {}, "the new one's exit");
  }
  {
    ProcessWatch watch;
    expect_step(platform::on_browser_process_exited(watch, kFailed), {}, "exit first");
    expect_step(platform::on_process_failed(watch, kBrowser), again, "then the failure");
  }
  {
    // The host let go of it: closed controller, a retried environment.
    ProcessWatch watch;
    expect_step(platform::on_browser_process_exited(watch, kNormal), {}, "normal exit");
    expect_step(platform::on_process_failed(watch, kBrowser), {}, "a later failure waits");
  }
}

TEST(ProcessFailedDeathTest, TheFourthLossInAMinuteEndsTheProgram) {
  const auto lose_render_process = [](BareApp& app, int& reloads) {
    ProcessWatch watch;
    const auto step =
        platform::on_process_failed(watch, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    app.recover_page(step.failure->loss, [&reloads] { ++reloads; });
  };
  EXPECT_EXIT(
      {
        BareApp app;
        int reloads = 0;
        for (int loss = 0; loss < 3; ++loss) lose_render_process(app, reloads);
        if (reloads != 3) std::exit(2);
        lose_render_process(app, reloads);
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "the web view's content process ended for the fourth time within a minute; the program "
      "ends");
}

std::wstring error_headers(const std::string& type) {
  return platform::wide_text("Content-Type: " + type +
                             "\r\nAccess-Control-Allow-Origin: " + std::string(kPageOrigin));
}

std::wstring expected_headers(const std::string& type) {
  return error_headers(type) + L"\r\nAccept-Ranges: bytes";
}

std::vector<unsigned char> as_chars(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

const platform::PageServer kFixturePage = [](std::string_view address, std::string_view range,
                                             std::string_view method) {
  return serve_asset(address, range, method);
};

TEST(WebResourceRequested, AnswersWithTheWholeServedFile) {
  struct Case {
    std::wstring uri;
    std::wstring method;
    std::wstring range;
    std::string served;
    std::string type;
  };
  const Case cases[] = {
      {at("/"), L"GET", L"", "/index.html", "text/html"},
      {at("/vite.svg"), L"GET", L"", "/vite.svg", "image/svg+xml"},
      {at("/assets/index-Fixture2.css"), L"POST", L"", "/assets/index-Fixture2.css", "text/css"},
      // Several ranges at once are answered with the whole file.
      {at("/fireplace.mp3"), L"GET", L"bytes=0-1,5-6", "/fireplace.mp3", "audio/mpeg"},
      // Only GET and HEAD read a range.
      {at("/fireplace.mp3"), L"POST", L"bytes=0-9", "/fireplace.mp3", "audio/mpeg"},
      {at("/caf%C3%A9.txt"), L"GET", L"", "/café.txt", "text/plain"},
  };
  auto environment = make<fake::Environment>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.served);
    auto args = make<fake::RequestArgs>(c.uri, c.method, c.range);
    ASSERT_EQ(platform::answer_page_request(environment.Get(), args.Get(), kFixturePage), S_OK);
    ASSERT_TRUE(args->answered);
    EXPECT_EQ(args->answered->status, 200);
    EXPECT_EQ(args->answered->reason, L"OK");
    EXPECT_EQ(args->answered->headers, expected_headers(c.type));
    EXPECT_EQ(args->answered->body, as_chars(fixture_file(c.served)));
  }
}

// The web view reads the whole stream and ignores Content-Range: the stream
// holds the part asked for and nothing else.
TEST(WebResourceRequested, AnswersARangeWithAStreamOfItsPartAlone) {
  const std::vector<std::uint8_t> sound = fixture_file("/fireplace.mp3");
  const std::wstring size = std::to_wstring(sound.size());
  struct Case {
    std::wstring range;
    int status;
    std::wstring reason;
    std::wstring range_headers;
    std::size_t first;
    std::size_t count;
  };
  const Case cases[] = {
      {L"bytes=1000-", 206, L"Partial Content",
       L"\r\nContent-Range: bytes 1000-" + std::to_wstring(sound.size() - 1) + L"/" + size +
           L"\r\nContent-Length: " + std::to_wstring(sound.size() - 1000),
       1000, sound.size() - 1000},
      {L"bytes=-10", 206, L"Partial Content",
       L"\r\nContent-Range: bytes " + std::to_wstring(sound.size() - 10) + L"-" +
           std::to_wstring(sound.size() - 1) + L"/" + size + L"\r\nContent-Length: 10",
       sound.size() - 10, 10},
      {L"bytes=" + size + L"-", 416, L"Range Not Satisfiable",
       L"\r\nContent-Range: bytes */" + size, 0, 0},
  };
  auto environment = make<fake::Environment>();
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::utf8_text(c.range));
    auto args = make<fake::RequestArgs>(at("/fireplace.mp3"), L"GET", c.range);
    ASSERT_EQ(platform::answer_page_request(environment.Get(), args.Get(), kFixturePage), S_OK);
    ASSERT_TRUE(args->answered);
    EXPECT_EQ(args->answered->status, c.status);
    EXPECT_EQ(args->answered->reason, c.reason);
    EXPECT_EQ(args->answered->headers, expected_headers("audio/mpeg") + c.range_headers);
    const auto first = sound.begin() + static_cast<std::ptrdiff_t>(c.first);
    EXPECT_EQ(args->answered->body,
              std::vector<unsigned char>(first, first + static_cast<std::ptrdiff_t>(c.count)));
  }
}

TEST(WebResourceRequested, AnswersAMissingStartPageWith500) {
  auto environment = make<fake::Environment>();
  auto args = make<fake::RequestArgs>(at("/x?y"));
  const platform::PageServer empty_table = [](std::string_view address, std::string_view range,
                                              std::string_view method) {
    return serve_asset(AssetBundle{}, address, range, method);
  };
  ASSERT_EQ(platform::answer_page_request(environment.Get(), args.Get(), empty_table), S_OK);
  ASSERT_TRUE(args->answered);
  EXPECT_EQ(args->answered->status, 500);
  EXPECT_EQ(args->answered->reason, L"Internal Server Error");
  EXPECT_EQ(args->answered->headers, error_headers("text/plain"));
  EXPECT_EQ(args->answered->body, as_chars(bytes_of("asset not found: x")));
}

// Runs what is queued for the main thread.
void run_main_thread_tasks() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

class PageMessageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::start_main_thread_queue()); }

  void SetUp() override {
    app.config_ = built_config();
    ASSERT_TRUE(attach_bridge()(app, view));
    ASSERT_EQ(view.start_scripts.size(), 1u);
    std::smatch key;
    ASSERT_TRUE(std::regex_search(view.start_scripts[0], key,
                                  std::regex("const invokeKey = '([0-9a-f]{64})';")));
    invoke_key = key[1];
  }

  // Posts a call as the start-up script does, from the document at `source`.
  std::vector<std::string> post(const std::wstring& source, const std::string& cmd,
                                const std::string& key, std::optional<int> answer = 9) {
    std::string message = R"({"cmd":")" + cmd + R"(","callback":1,"error":2,"key":")" + key +
                          R"(","headers":{},"payload":"{}")";
    if (answer) message += ",\"answer\":" + std::to_string(*answer);
    message += "}";
    auto args = make<fake::MessageArgs>(source, platform::wide_text(message));
    EXPECT_EQ(platform::receive_page_message(args.Get(), view.handler, view), S_OK);
    run_main_thread_tasks();
    return std::exchange(view.scripts, {});
  }

  FakeApp app;
  FakeWebView view{"main"};
  std::string invoke_key;
};

TEST_F(PageMessageTest, StartScriptPostsThroughTheWebViewWithTheRunsKey) {
  const std::string& script = view.start_scripts[0];
  EXPECT_NE(script.find("window.chrome.webview"), std::string::npos);
  EXPECT_NE(script.find("answer: transformCallback(resolve, true)"), std::string::npos);
  EXPECT_NE(script.find("if (window !== window.top) return;"), std::string::npos);
  EXPECT_EQ(script.find("webkit"), std::string::npos);
  EXPECT_EQ(script.find("{{"), std::string::npos);
}

TEST_F(PageMessageTest, OnlyThePageOriginWithTheKeyIsAnswered) {
  const std::string runs = "window.__BRIDGE_INTERNALS__.runCallback(9";
  EXPECT_EQ(post(at("/index.html"), "plugin:app|name", invoke_key),
            std::vector<std::string>{runs + ", {\"ok\":true,\"value\":\"Talvo Pomodoro\"});"});
  // The same call handling as every web view's: the grant list refuses dragging.
  EXPECT_EQ(
      post(at("/"), "plugin:window|start_dragging", invoke_key),
      std::vector<std::string>{
          runs + ", {\"ok\":false,\"value\":\"Command plugin:window|start_dragging not allowed by "
                 "ACL\"});"});
  // A wrong key is dropped: the page's callbacks are let go, its promise never settles.
  EXPECT_EQ(post(at("/index.html"), "plugin:app|name", std::string(64, '0')),
            std::vector<std::string>{runs + ");"});
  EXPECT_EQ(post(at("/index.html"), "plugin:app|name", ""), std::vector<std::string>{runs + ");"});
  // Another origin, even with the key, reaches nothing and hears nothing.
  for (const std::wstring& source :
       {std::wstring(L"https://elsewhere.example/"), at(".elsewhere.example/"), at(":8080/"),
        std::wstring(L"about:blank"), std::wstring()}) {
    EXPECT_EQ(post(source, "plugin:app|name", invoke_key), std::vector<std::string>{})
        << platform::utf8_text(source);
  }
  // Without its answer callback a call cannot be answered and is not made.
  EXPECT_EQ(post(at("/index.html"), "plugin:app|name", invoke_key, std::nullopt),
            std::vector<std::string>{});
}

}  // namespace
