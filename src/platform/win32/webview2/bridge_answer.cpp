#include "bridge_answer.h"

#include <nlohmann/json.hpp>

namespace platform {

std::optional<std::uint32_t> answer_callback_id(std::string_view message_json) {
  const nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto id = message.find("answer");
  if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
    return std::nullopt;
  }
  return id->get<std::uint32_t>();
}

std::string answer_script(std::uint32_t callback_id, std::optional<std::string_view> answer_json) {
  std::string script = "window.__BRIDGE_INTERNALS__.runCallback(" + std::to_string(callback_id);
  if (answer_json) script += ", " + std::string(*answer_json);
  return script + ");";
}

}  // namespace platform
