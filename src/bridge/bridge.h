#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_host.h"
#include "config/app_config.h"
#include "timer/command_args.h"
#include "timer/event_emitter.h"
#include "timer/timer_commands.h"

// The name of the web view's message handler that carries command calls.
inline constexpr std::string_view kBridgeHandlerName = "talvo";

// Secrets of one run: the key every command call must carry, and the name under
// which the start-up script leaves the page-side listener table for the
// native side's scripts.
struct BridgeSecrets {
  std::string invoke_key;
  std::string hidden_name;
};

// Fills a buffer as getrandom(2) does: returns the number of bytes written, or
// -1 with `errno` set.
using RandomSource = std::function<std::ptrdiff_t(void* buffer, std::size_t length)>;

// The system's cryptographic random source.
std::ptrdiff_t system_random(void* buffer, std::size_t length);

// Random secrets from `source`, or the text of why the source failed.
Result<BridgeSecrets> make_bridge_secrets(const RandomSource& source = system_random);

// The program's own commands, as the start-up registered them: nothing when no
// command answers to the name. Events that a command causes go out through
// `events`.
using ProgramCommands = std::function<std::optional<CommandOutcome>(
    std::string_view name, const CallArgs& args, const std::shared_ptr<EventEmitter>& events)>;

// Carries command calls from the documents to the native side and events back.
class Bridge : public EventEmitter, public std::enable_shared_from_this<Bridge> {
 public:
  Bridge(const AppConfig& config, BridgeHost& host, ProgramCommands commands,
         BridgeSecrets secrets);

  // The start-up script of every document.
  std::string init_script() const;

  // Handles one message a document posted. Returns the answer as JSON text,
  // {"ok":bool,"value":...}, or nothing when the call is dropped unanswered.
  std::optional<std::string> handle_message(std::string_view webview_label, bool from_page_origin,
                                            std::string_view message);

  // Sends an event to every listener of its name, from any thread.
  bool emit(std::string_view name, const nlohmann::json& payload) override;
  // The same, and the listener's event object carries `order` beside `payload`.
  bool emit_in_order(std::string_view name, const nlohmann::json& payload,
                     std::uint64_t order) override;

  // The document that the web view `webview_label` showed is gone: its
  // listeners are forgotten. The events of the commands it called go on to
  // whichever document listens next, so a run outlives the page that started it.
  void forget_document(std::string_view webview_label);

 private:
  struct Listener {
    std::uint32_t event_id;
    nlohmann::json target;
  };
  struct Answer {
    bool ok;
    nlohmann::json value;
  };

  bool send_event(std::string_view name, const nlohmann::json& payload,
                  std::optional<std::uint64_t> order);
  Answer call(std::string_view webview_label, bool from_page_origin, const std::string& name,
              const CallArgs& args);
  Answer call_built_in(std::string_view webview_label, const std::string& module,
                       const std::string& command, const nlohmann::json& args);
  Answer listen(std::string_view webview_label, const nlohmann::json& args);
  Answer unlisten(std::string_view webview_label, const nlohmann::json& args);

  const AppConfig& config_;
  BridgeHost& host_;
  const ProgramCommands commands_;
  const BridgeSecrets secrets_;
  // The one function every event reaches the page through; the event and its
  // listeners' ids are its argument, so the page compiles nothing per event.
  const std::string dispatch_body_;
  std::atomic<std::uint32_t> last_event_id_{0};
  std::mutex listeners_mutex_;
  // web view label -> event name -> listeners in the order they registered
  std::map<std::string, std::map<std::string, std::vector<Listener>, std::less<>>, std::less<>>
      listeners_;
};

// Letters and digits of any script, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);
