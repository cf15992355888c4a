#include <sys/random.h>

#include <array>
#include <stdexcept>

#include "bridge.h"
#include "bridge_init_js.h"

namespace {

std::string random_hex(std::size_t bytes) {
  std::array<unsigned char, 64> buffer{};
  std::size_t filled = 0;
  while (filled < bytes) {
    const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got < 0) throw std::runtime_error("the system's random source failed");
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
