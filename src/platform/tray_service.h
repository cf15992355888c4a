#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell.h"
#include "support/result.h"

// The system tray as the program sees it: icons with a tooltip, a popup menu
// and pointer events. Toolkit-free; the Linux trays live in gtk/tray/sni_tray.cpp
// and xembed_tray.cpp.
namespace platform {

// A plain menu entry: no accelerator, icon, check mark or submenu.
struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct Menu {
  std::vector<MenuItem> items;  // in display order
};

Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled);
// Fails on an empty menu or on two items with the same id.
Result<Menu> make_menu(std::vector<MenuItem> items);

enum class PointerButton { left, right, middle };
enum class ButtonState { up, down };

struct TrayIconEvent {
  enum class Kind { click, double_click, pointer_entered, pointer_moved, pointer_left };
  Kind kind = Kind::click;
  PointerButton button = PointerButton::left;  // click and double click only
  ButtonState state = ButtonState::up;         // click only
  std::string icon_id{};
  int x = 0, y = 0;  // pointer position on the screen, where the desktop tells it
};

using TrayIconEventHandler = std::function<void(const TrayIconEvent&)>;

struct TrayIconSpec {
  RgbaImage image;
  std::string tooltip;
  Menu menu;
  TrayIconEventHandler on_event;
};

// Fails unless the image has a size and exactly four bytes per pixel.
Result<Done> check_icon_image(const RgbaImage& image);

// The id the service gives its next icon: the process id, "-", and a counter.
std::string next_tray_icon_id();

class TrayService {
 public:
  virtual ~TrayService() = default;
  // Shows the icon until the service ends. Chosen menu items go to the
  // application's menu event handler, pointer events to `spec.on_event`.
  virtual Result<Done> add_icon(TrayIconSpec spec) = 0;
};

}  // namespace platform

namespace platform {

// The platform's tray. Chosen menu items go to `app`'s menu event handler.
// Needs the toolkit started (after `AppBuilder::build`).
std::unique_ptr<TrayService> make_tray_service(App& app);

}  // namespace platform
