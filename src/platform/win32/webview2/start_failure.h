#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A failure code of the web view as the user and the error line show it:
// "0x80070005".
std::string hresult_text(std::uint32_t code);

// What the user is told when the web view fails once start-up is under way:
// the step, the system's reason and the code.
std::string start_failure_message(std::string_view step, std::string_view reason,
                                  std::uint32_t code);

// A failed controller is made once more, except where the runtime says that
// its environment can make none (ERROR_INVALID_STATE).
bool controller_worth_retrying(std::uint32_t code);

}  // namespace platform
