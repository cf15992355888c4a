#include <unistd.h>

#include <atomic>
#include <set>

#include "tray_service.h"

namespace platform {

Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled) {
  if (id.empty()) return Error{"a menu item needs an id"};
  if (text.empty()) return Error{"menu item '" + id + "' needs a text"};
  return MenuItem{std::move(id), std::move(text), enabled};
}

Result<Menu> make_menu(std::vector<MenuItem> items) {
  if (items.empty()) return Error{"a menu needs at least one item"};
  std::set<std::string> ids;
  for (const MenuItem& item : items) {
    if (!ids.insert(item.id).second) return Error{"two menu items have the id '" + item.id + "'"};
  }
  return Menu{std::move(items)};
}

Result<Done> check_icon_image(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return Error{"the tray icon image is empty"};
  if (image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return Error{"the tray icon image holds " + std::to_string(image.rgba.size()) +
                 " bytes, not 4 for each of its " + std::to_string(image.width) + "x" +
                 std::to_string(image.height) + " pixels"};
  }
  return Done{};
}

std::string next_tray_icon_id() {
  static std::atomic<unsigned> counter = 0;
  return std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace platform
