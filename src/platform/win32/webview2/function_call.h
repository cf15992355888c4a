#pragma once

#include <string>
#include <string_view>

namespace platform {

// A script that calls a function of body `body` with `message` as its one
// parameter. ExecuteScript takes no arguments, so the message is written
// into the script as a string literal. The body is a list of statements that
// does not end in a line comment.
std::string function_call_script(std::string_view body, std::string_view message);

}  // namespace platform
