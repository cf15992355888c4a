#include "command_args.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "contract.h"

namespace {

std::string refusal(std::string_view key, const std::string& detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(kStartPomodoro) +
         "`: " + detail;
}

std::string escape_code_point(char32_t code_point) {
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), "\\u{%x}", static_cast<unsigned>(code_point));
  return buf.data();
}

// A string in double quotes, with backslash escapes for quotes, backslashes
// and every control character: U+0000 to U+001F, U+007F and U+0080 to U+009F.
// JSON strings are valid UTF-8, so a C1 control is always the pair C2 80..9F.
std::string escape_debug(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += escape_code_point(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
          out += escape_code_point(next);
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

template <typename T>
Result<T> decode_unsigned(const nlohmann::json& value, std::string_view type_name) {
  const std::string expected = ", expected " + std::string(type_name);
  switch (value.type()) {
    case nlohmann::json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      if (n > std::numeric_limits<T>::max()) {
        return Error{"invalid value: integer `" + std::to_string(n) + "`" + expected};
      }
      return static_cast<T>(n);
    }
    case nlohmann::json::value_t::number_integer: {
      const auto n = value.get<std::int64_t>();
      if (n < 0) return Error{"invalid value: integer `" + std::to_string(n) + "`" + expected};
      if (static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max()) {
        return Error{"invalid value: integer `" + std::to_string(n) + "`" + expected};
      }
      return static_cast<T>(n);
    }
    default:
      return Error{"invalid type: " + describe_value(value) + expected};
  }
}

}  // namespace

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form, then written out positionally.
  std::array<char, 64> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const auto exp_text = sci.substr(e_pos + 1);
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                  exp_text.data() + exp_text.size(), exponent);
  // The decimal point sits after `point` digits.
  const int point = exponent + 1;
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    out += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      return "string " + escape_debug(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "unknown";
  }
}

Result<StartArgs> decode_start_args(const CallArgs& args) {
  StartArgs decoded;
  const auto* json = std::get_if<nlohmann::json>(&args);

  auto member = [&](std::string_view key) -> Result<const nlohmann::json*> {
    if (json == nullptr) {
      return Error{refusal(key, "command " + std::string(kStartPomodoro) +
                                    " expected a value for key " + std::string(key) +
                                    " but the IPC call used a bytes payload")};
    }
    if (!json->is_object() || !json->contains(key)) {
      return Error{refusal(key, "command " + std::string(kStartPomodoro) +
                                    " missing required key " + std::string(key))};
    }
    return &json->at(std::string(key));
  };

  auto decode = [&]<typename T>(std::string_view key, std::string_view type_name,
                                T& out) -> std::optional<Error> {
    auto found = member(key);
    if (!found) return Error{found.error()};
    auto value = decode_unsigned<T>(**found, type_name);
    if (!value) return Error{refusal(key, value.error())};
    out = *value;
    return std::nullopt;
  };

  if (auto e = decode("workSeconds", "u64", decoded.work_seconds)) return *e;
  if (auto e = decode("breakSeconds", "u64", decoded.break_seconds)) return *e;
  if (auto e = decode("sessions", "u8", decoded.sessions)) return *e;
  return decoded;
}
