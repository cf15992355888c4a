#pragma once

#include <string>
#include <string_view>

#include "config/app_config.h"

namespace platform {

// The web view's own features, switched as the program's settings and the
// kind of build ask.
struct WebViewFeatures {
  bool dev_tools = false;
  bool default_context_menus = false;
  // Reload, print, find and the other browser keys.
  bool browser_accelerator_keys = false;
  bool zoom_control = false;
  bool status_bar = false;
  bool host_objects = false;
};

// Developer tools, the context menu and the browser keys only in debug builds,
// and there only where the window asks for developer tools.
WebViewFeatures web_view_features(const WindowSettings& settings, bool debug_build);

// The web view's profile folder: the application id's folder in the user's
// local application data.
std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view app_id);

// Media may start without a click, so the chimes and the fire sound start as
// the timer's events ask; the keyboard's media keys and the system's media
// controls leave the fire sound alone, which only the timer starts and stops.
inline constexpr std::wstring_view kBrowserArguments =
    L"--autoplay-policy=no-user-gesture-required "
    L"--disable-features=HardwareMediaKeyHandling";

}  // namespace platform
