#include "platform/win32/webview2/environment_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Getter = HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*)(LPWSTR*);

// The getter's value, or nullopt where it gives null, freed as its caller must.
std::optional<std::wstring> get(ICoreWebView2EnvironmentOptions* options, Getter getter) {
  LPWSTR value = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ((options->*getter)(&value), S_OK);
  if (!value) return std::nullopt;
  std::wstring text = value;
  CoTaskMemFree(value);
  return text;
}

TEST(EnvironmentOptions, UnsetStringsAreNullAsTheRuntimeExpects) {
  const auto options = platform::make_environment_options(L"--one --two");
  using Options = ICoreWebView2EnvironmentOptions;
  EXPECT_EQ(get(options.Get(), &Options::get_AdditionalBrowserArguments), L"--one --two");
  // An empty language would reach the browser as an empty --lang.
  EXPECT_EQ(get(options.Get(), &Options::get_Language), std::nullopt);
  const auto target = get(options.Get(), &Options::get_TargetCompatibleBrowserVersion);
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->empty());

  EXPECT_EQ(options->put_Language(L"fi-FI"), S_OK);
  EXPECT_EQ(get(options.Get(), &Options::get_Language), L"fi-FI");
  EXPECT_EQ(options->put_Language(nullptr), S_OK);
  EXPECT_EQ(get(options.Get(), &Options::get_Language), std::nullopt);
  EXPECT_EQ(options->put_AdditionalBrowserArguments(L""), S_OK);
  EXPECT_EQ(get(options.Get(), &Options::get_AdditionalBrowserArguments), L"");
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
}

}  // namespace
