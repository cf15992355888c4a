#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's cryptographic generator
#include <stdlib.h>
#else
#include <sys/random.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "bridge.h"
#include "bridge_init_js.h"

namespace {

// Fills `out` from the system's random source; false when it fails.
bool fill_random(unsigned char* out, std::size_t size) {
#ifdef _WIN32
  for (std::size_t at = 0; at < size; at += sizeof(unsigned int)) {
    unsigned int word = 0;
    if (rand_s(&word) != 0) return false;
    std::memcpy(out + at, &word, std::min(sizeof word, size - at));
  }
#else
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0) return false;
    filled += static_cast<std::size_t>(got);
  }
#endif
  return true;
}

std::string random_hex(std::size_t bytes) {
  std::array<unsigned char, 64> buffer{};
  if (!fill_random(buffer.data(), bytes)) {
    throw std::runtime_error("the system's random source failed");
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

BridgeSecrets make_bridge_secrets() { return {random_hex(32), "__bridge_" + random_hex(8)}; }

Bridge::Bridge(const AppConfig& config, BridgeHost& host, ProgramCommands commands,
               BridgeSecrets secrets)
    : config_(config), host_(host), commands_(std::move(commands)), secrets_(std::move(secrets)) {}

std::string Bridge::init_script() const {
  std::string script(kBridgeInitScriptTemplate);
  replace_all(script, "{{INVOKE_KEY}}", secrets_.invoke_key);
  replace_all(script, "{{HIDDEN_NAME}}", secrets_.hidden_name);
  replace_all(script, "{{HANDLER_NAME}}", kBridgeHandlerName);
  return script;
}
