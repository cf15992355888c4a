#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_grant.h"
#include "http_address.h"
#include "semantic_version.h"
#include "support/result.h"

// The constant configuration record the shell is built from.

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool incognito = false;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<std::string> background_color;
  std::optional<std::string> data_directory;
};

struct Identity {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;  // reverse-domain application identity
  std::string package_name;
  std::string package_description;
  std::string package_authors;
};

// How the document talks to the shell.
enum class BridgePattern { direct, isolated_frame };

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<std::pair<std::string, std::string>> extra_response_headers;
  bool freeze_prototype = false;
  bool disable_csp_modification = false;
  bool local_file_protocol = false;
  std::vector<std::string> local_file_scope;
  BridgePattern pattern = BridgePattern::direct;
  std::vector<std::string> capabilities;
};

struct AppSwitches {
  bool declares_tray_icon = false;
  bool script_api_as_page_global = false;
  bool private_platform_api = false;
  bool platform_app_id = false;
};

struct BuildSettings {
  std::string page_output_dir;  // relative to the folder of the configuration
  HttpAddress dev_server;
};

struct Packaging {
  std::vector<std::string> icon_files;  // in the order the packager takes them
  std::string package_kind;             // three-letter marker written into the executable
};

struct VersionRecord {
  std::uint16_t translation = 0;
  std::uint16_t code_page = 0;
  std::vector<std::pair<std::string, std::string>> strings;
  std::uint16_t file_version[4] = {};
  std::uint16_t product_version[4] = {};
  bool application = true;  // the file type: an application rather than a library
};

struct IconGroup {
  std::uint16_t resource_id = 0;
  std::vector<std::uint32_t> sizes;  // square images, in pixels
  std::uint32_t bits_per_pixel = 0;
};

struct ManifestDependency {
  std::string name;
  std::string version;
};

struct WindowsResources {
  VersionRecord version;
  IconGroup icons;
  std::vector<ManifestDependency> manifest_dependencies;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  AppSwitches switches;
  BuildSettings build;
  Packaging packaging;
  WindowsResources windows_resources;
  std::vector<CommandGrant> grants;
  std::optional<RgbaImage> default_window_icon;
};

// Builds the record; a failure ends start-up with exit code 101.
Result<AppConfig> build_app_config();
