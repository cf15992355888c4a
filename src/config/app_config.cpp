#include "app_config.h"

#include <algorithm>
#include <iterator>

#include "window_icon.h"

namespace {

constexpr std::string_view kProductName = "Talvo Pomodoro";
constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kDevServer = "http://localhost:1420/";
// The kind of package the executable was built for, in a section of its own so
// that it can be read from the installed file.
[[gnu::used, gnu::section(".talvo_package_kind")]] const char kPackageKind[] = TALVO_PACKAGE_KIND;

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.width = 700;
  window.height = 700;
  window.min_width = window.min_height = 700;
  window.max_width = window.max_height = 700;
  window.resizable = false;
  window.maximizable = false;
  window.title = std::string(kProductName);
  window.devtools = true;
  return window;
}

WindowsResources windows_resources() {
  WindowsResources resources;
  resources.version.translation = 0x0000;
  resources.version.code_page = 0x04B0;
  resources.version.strings = {
      {"CompanyName", "aster"},
      {"FileDescription", std::string(kProductName)},
      {"FileVersion", std::string(kVersion)},
      {"ProductName", std::string(kProductName)},
      {"ProductVersion", std::string(kVersion)},
  };
  const std::uint16_t four_part[4] = {0, 1, 0, 0};
  std::copy(std::begin(four_part), std::end(four_part), resources.version.file_version);
  std::copy(std::begin(four_part), std::end(four_part), resources.version.product_version);
  resources.icons = {32512, {16, 32, 48}, 32};
  resources.manifest_dependencies = {{"Microsoft.Windows.Common-Controls", "6.0.0.0"}};
  return resources;
}

}  // namespace

Result<AppConfig> build_app_config() {
  Result<SemanticVersion> version = parse_semantic_version(kVersion);
  if (!version) return Error{version.error()};
  Result<HttpAddress> dev_server = parse_http_address(kDevServer);
  if (!dev_server) return Error{dev_server.error()};

  AppConfig config;
  config.identity = {
      .product_name = std::string(kProductName),
      .version = std::move(*version),
      .identifier = "com.aster.talvo-pomodoro",
      .package_name = "talvo-pomodoro",
      .package_description = "Talvo Pomodoro desktop app",
      .package_authors = "Aster - Halvex Technology Incorporation",
  };
  config.windows = {main_window()};
  config.build = {"../dist", std::move(*dev_server)};
  config.packaging = {{"icons/icon.ico", "icons/icon.icns", "icons/128x128.png"}, kPackageKind};
  config.windows_resources = windows_resources();
  config.grants = program_grants();
  config.default_window_icon = embedded_window_icon();
  return config;
}
