#include <cwctype>
#include <locale>

#include "bridge.h"
#include "support/utf8.h"

namespace {

bool is_alphanumeric(char32_t cp) {
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) != 0;
  // The C library's Unicode tables know the letters and digits of every script.
  static const std::locale unicode = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return std::isalnum(static_cast<wchar_t>(cp), unicode);
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Step step = next_utf8(name.substr(i));
    if (!step.code_point) return false;
    i += step.length;
    const char32_t cp = *step.code_point;
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_alphanumeric(cp)) return false;
  }
  return true;
}

void Bridge::forget_document(std::string_view webview_label) {
  std::lock_guard lock(listeners_mutex_);
  if (const auto view = listeners_.find(webview_label); view != listeners_.end()) {
    listeners_.erase(view);
  }
}

bool Bridge::emit(std::string_view name, const nlohmann::json& payload) {
  return send_event(name, payload, std::nullopt);
}

bool Bridge::emit_in_order(std::string_view name, const nlohmann::json& payload,
                           std::uint64_t order) {
  return send_event(name, payload, order);
}

bool Bridge::send_event(std::string_view name, const nlohmann::json& payload,
                        std::optional<std::uint64_t> order) {
  if (!is_valid_event_name(name)) return false;
  // A payload that has no JSON text (a string that is not UTF-8) is refused
  // here; the name is valid UTF-8 by now, so the rest cannot throw.
  std::string payload_text;
  try {
    payload_text = payload.dump();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  // [event data, [listener ids]], the dispatch function's two arguments.
  const std::string message_head = "[{\"event\":" + nlohmann::json(name).dump() +
                                   ",\"payload\":" + payload_text +
                                   (order ? ",\"order\":" + std::to_string(*order) : "") + "},[";

  bool handed_over = true;
  // Held while handing over, so that events reach each page in the order sent.
  std::lock_guard lock(listeners_mutex_);
  for (const auto& [label, by_name] : listeners_) {
    const auto named = by_name.find(name);
    if (named == by_name.end() || named->second.empty()) continue;
    std::string message = message_head;
    for (std::size_t i = 0; i < named->second.size(); ++i) {
      if (i != 0) message += ',';
      message += std::to_string(named->second[i].event_id);
    }
    message += "]]";
    handed_over = host_.call_function(label, dispatch_body_, std::move(message)) && handed_over;
  }
  return handed_over;
}
