#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "support/result.h"

// The arguments of a command call as the bridge received them: a JSON value,
// or raw bytes when the call carried a payload that is not JSON.
using RawBytes = std::vector<std::uint8_t>;
using CallArgs = std::variant<nlohmann::json, RawBytes>;

struct StartArgs {
  std::uint64_t work_seconds = 0;
  std::uint64_t break_seconds = 0;
  std::uint8_t sessions = 0;
};

// Decodes `workSeconds`, `breakSeconds`, `sessions` in that order; the first key
// that fails gives the refusal text.
Result<StartArgs> decode_start_args(const CallArgs& args);

// How a refusal describes an unexpected JSON value ("integer `-60`", "map").
std::string describe_value(const nlohmann::json& value);

// Shortest decimal form of a double that reads back as the same value, written
// without an exponent and with ".0" when it has no fraction.
std::string format_float(double value);
