#include "start_failure.h"

#include <cstdio>

namespace platform {
namespace {

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE).
constexpr std::uint32_t kInvalidState = 0x8007139F;

}  // namespace

std::string hresult_text(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

std::string start_failure_message(std::string_view step, std::string_view reason,
                                  std::uint32_t code) {
  std::string message = "Talvo Pomodoro could not show its timer: ";
  message.append(step);
  message += " failed.\n\n";
  if (!reason.empty()) {
    message.append(reason);
    message += ' ';
  }
  message += "(" + hresult_text(code) + ")";
  return message;
}

bool controller_worth_retrying(std::uint32_t code) { return code != kInvalidState; }

}  // namespace platform
