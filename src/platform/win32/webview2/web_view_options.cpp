#include "web_view_options.h"

namespace platform {

WebViewFeatures web_view_features(const WindowSettings& settings, bool debug_build) {
  const bool tools = debug_build && settings.devtools.value_or(false);
  WebViewFeatures features;
  features.dev_tools = tools;
  features.default_context_menus = tools;
  features.browser_accelerator_keys = tools;
  features.zoom_control = settings.zoom_hotkeys_enabled;
  return features;
}

std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view app_id) {
  std::wstring folder(local_app_data);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  // The id is ASCII: letters, digits, "." and "-".
  folder.append(app_id.begin(), app_id.end());
  return folder;
}

}  // namespace platform
