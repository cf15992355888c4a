#include <cwctype>
#include <locale>

#include "bridge.h"

namespace {

// Decodes one UTF-8 sequence; returns 0xFFFFFFFF for a malformed one.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
  if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) return 0xFFFFFFFF;
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next >> 6) != 2) return 0xFFFFFFFF;
    cp = (cp << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(length);
  return cp;
}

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
    const char32_t cp = next_code_point(name, i);
    if (cp == 0xFFFFFFFF) return false;
    if (cp == '-' || cp == '/' || cp == ':' || cp == '_') continue;
    if (!is_alphanumeric(cp)) return false;
  }
  return true;
}

bool Bridge::emit(std::string_view name, const nlohmann::json& payload) {
  if (!is_valid_event_name(name)) return false;
  std::string payload_text;
  try {
    payload_text = payload.dump();
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  const std::string call_head = "(() => { const b = window[" +
                                nlohmann::json(secrets_.hidden_name).dump() +
                                "]; if (b) b.dispatch({event: " + nlohmann::json(name).dump() +
                                ", payload: " + payload_text + "}, [";

  bool handed_over = true;
  // Held while handing over, so that events reach each page in the order sent.
  std::lock_guard lock(listeners_mutex_);
  for (const auto& [label, by_name] : listeners_) {
    const auto named = by_name.find(name);
    if (named == by_name.end() || named->second.empty()) continue;
    std::string script = call_head;
    for (std::size_t i = 0; i < named->second.size(); ++i) {
      if (i != 0) script += ',';
      script += std::to_string(named->second[i].event_id);
    }
    script += "]); })();";
    handed_over = host_.evaluate_script(label, std::move(script)) && handed_over;
  }
  return handed_over;
}
