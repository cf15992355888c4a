// TEMPORARY stand-in until the configuration module lands.
#include "app_config.h"

Result<AppConfig> build_app_config() {
  WindowSettings main;
  main.width = main.height = 700;
  main.min_width = main.min_height = main.max_width = main.max_height = 700;
  main.resizable = false;
  main.maximizable = false;
  main.title = "Talvo Pomodoro";
  main.devtools = true;
  RgbaImage icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    icon.rgba[i] = 0xd0;
    icon.rgba[i + 1] = 0x30;
    icon.rgba[i + 2] = 0x20;
    icon.rgba[i + 3] = 0xff;
  }
  return AppConfig{{main}, icon};
}
