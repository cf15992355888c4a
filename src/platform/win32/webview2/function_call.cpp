#include "function_call.h"

#include <nlohmann/json.hpp>

namespace platform {

std::string function_call_script(std::string_view body, std::string_view message) {
  // A JSON string is a script string literal too; bytes that are not UTF-8
  // become U+FFFD rather than failing.
  const std::string literal = nlohmann::json(std::string(message))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "((message) => {" + std::string(body) + "})(" + literal + ");";
}

}  // namespace platform
