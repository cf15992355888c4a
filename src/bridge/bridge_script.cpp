#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's cryptographic generator
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "bridge.h"
#include "bridge_init_js.h"

namespace {

Result<std::string> random_hex(const RandomSource& source, std::size_t bytes) {
  std::array<unsigned char, 64> buffer{};
  std::size_t filled = 0;
  while (filled < bytes) {
    const std::ptrdiff_t got = source(buffer.data() + filled, bytes - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{"the system's random source failed: " + std::string(strerror(errno))};
    if (got == 0) return Error{"the system's random source gave no bytes"};
    filled += static_cast<std::size_t>(got);
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes; ++i) {
    hex += kDigits[buffer[i] >> 4];
    hex += kDigits[buffer[i] & 0xF];
  }
  return hex;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::ptrdiff_t system_random(void* buffer, std::size_t length) {
#ifdef _WIN32
  auto* out = static_cast<unsigned char*>(buffer);
  for (std::size_t at = 0; at < length; at += sizeof(unsigned int)) {
    unsigned int word = 0;
    if (rand_s(&word) != 0) return -1;
    std::memcpy(out + at, &word, std::min(sizeof word, length - at));
  }
  return static_cast<std::ptrdiff_t>(length);
#else
  return getrandom(buffer, length, 0);
#endif
}

Result<BridgeSecrets> make_bridge_secrets(const RandomSource& source) {
  auto key = random_hex(source, 32);
  if (!key) return Error{key.error()};
  auto name = random_hex(source, 8);
  if (!name) return Error{name.error()};
  return BridgeSecrets{std::move(*key), "__bridge_" + *name};
}

Bridge::Bridge(const AppConfig& config, BridgeHost& host, ProgramCommands commands,
               BridgeSecrets secrets)
    : config_(config),
      host_(host),
      commands_(std::move(commands)),
      secrets_(std::move(secrets)),
      dispatch_body_("const b = window[" + nlohmann::json(secrets_.hidden_name).dump() +
                     "]; if (b) b.dispatch(...JSON.parse(message));") {}

std::string Bridge::init_script() const {
  std::string script(kBridgeInitScriptTemplate);
  replace_all(script, "{{INVOKE_KEY}}", secrets_.invoke_key);
  replace_all(script, "{{HIDDEN_NAME}}", secrets_.hidden_name);
  replace_all(script, "{{HANDLER_NAME}}", kBridgeHandlerName);
  return script;
}
