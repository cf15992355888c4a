#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// WebView2's posted messages have no reply of their own: the start-up script
// puts the id of a callback in each call's `answer` field, and the host
// answers by running that callback in the page.
namespace platform {

// The callback id a posted call carries for its answer, when it carries one.
std::optional<std::uint32_t> answer_callback_id(std::string_view message_json);

// The script that hands `answer_json` to the callback; without an answer, it
// runs the callback with nothing, which tells the page the call was dropped.
std::string answer_script(std::uint32_t callback_id, std::optional<std::string_view> answer_json);

}  // namespace platform
