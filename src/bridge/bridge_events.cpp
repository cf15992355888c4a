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

class Bridge::DocumentEvents final : public EventEmitter {
 public:
  DocumentEvents(std::shared_ptr<Bridge> bridge, Sender sender)
      : bridge_(std::move(bridge)), sender_(std::move(sender)) {}

  bool emit(std::string_view name, const nlohmann::json& payload) override {
    return bridge_->send_event(name, payload, sender_);
  }

 private:
  std::shared_ptr<Bridge> bridge_;
  Sender sender_;
};

std::shared_ptr<EventEmitter> Bridge::events_of(std::string_view webview_label) {
  std::lock_guard lock(listeners_mutex_);
  const auto gone = documents_gone_.find(webview_label);
  Sender sender{std::string(webview_label), gone == documents_gone_.end() ? 0 : gone->second};
  return std::make_shared<DocumentEvents>(shared_from_this(), std::move(sender));
}

void Bridge::forget_document(std::string_view webview_label) {
  std::lock_guard lock(listeners_mutex_);
  ++documents_gone_[std::string(webview_label)];
  if (const auto view = listeners_.find(webview_label); view != listeners_.end()) {
    listeners_.erase(view);
  }
}

bool Bridge::emit(std::string_view name, const nlohmann::json& payload) {
  return send_event(name, payload, std::nullopt);
}

bool Bridge::send_event(std::string_view name, const nlohmann::json& payload,
                        const std::optional<Sender>& sender) {
  if (!is_valid_event_name(name)) return false;
  // A payload that has no JSON text (a string that is not UTF-8) is refused
  // here; the name is valid UTF-8 by now, so the rest cannot throw.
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
  if (sender) {
    const auto gone = documents_gone_.find(sender->webview_label);
    if (gone != documents_gone_.end() && gone->second != sender->document) return false;
  }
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
