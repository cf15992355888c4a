#include "built_in_commands.h"

#include <array>

namespace {

constexpr std::array kImplementedBuiltIns = {
    std::string_view("plugin:event|listen"),
    std::string_view("plugin:event|unlisten"),
    std::string_view("plugin:window|internal_toggle_maximize"),
    std::string_view("plugin:app|name"),
    std::string_view("plugin:app|version"),
    std::string_view("plugin:app|identifier"),
};

}  // namespace

bool bridge_implements(std::string_view full_name) {
  for (auto name : kImplementedBuiltIns) {
    if (name == full_name) return true;
  }
  return false;
}
