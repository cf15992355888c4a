#include "sound_handover.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "program_image.h"

namespace platform {

SoundHandover plan_sound_handover(std::span<const NamedSound> sounds, const char* program,
                                  bool user_may_change_program) {
  SoundHandover handover;
  if (user_may_change_program) {
    SoundLayout layout = lay_out_sealed(sounds);
    handover.sealed = true;
    handover.file_size = layout.size;
    handover.files = std::move(layout.files);
    return handover;
  }
  std::error_code error;
  handover.file_size = std::filesystem::file_size(program, error);
  if (error) {
    handover.error = "the program cannot measure its own file: " + error.message();
    return handover;
  }
  for (const NamedSound& sound : sounds) {
    if (auto offset = program_file_offset(sound.bytes.data(), sound.bytes.size())) {
      handover.files.push_back({sound.key, *offset, sound.bytes.size()});
    } else {
      std::fprintf(stderr,
                   "talvo-pomodoro: the page's sound %s is not found in the program's file: it "
                   "will not play\n",
                   sound.key.c_str());
    }
  }
  return handover;
}

Result<int> open_handed_file(const SoundHandover& handover, const char* program) {
  if (!handover.error.empty()) return Error{handover.error};
  if (handover.sealed) {
    if (handover.sealed_fd < 0) return Error{"the sounds' copy is not made"};
    return reopen_read_only(handover.sealed_fd);
  }
  const int fd = open(program, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Error{std::string("the program cannot open its own file: ") + std::strerror(errno)};
  }
  return fd;
}

std::string HandoverTickets::issue() {
  // 128 bits from the system's random source: a ticket cannot be guessed.
  std::random_device source;
  std::string ticket;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    ticket += part;
  }
  tickets_.emplace(ticket, State::issued);
  return ticket;
}

HandoverTickets::Trade HandoverTickets::trade(std::string_view ticket) {
  const auto found = tickets_.find(ticket);
  if (found == tickets_.end()) {
    if (std::exchange(told_unknown_, true)) return {};
    return {false, "the program gave this process no ticket for the sounds' file"};
  }
  switch (
      std::exchange(found->second, found->second == State::issued ? State::traded : State::told)) {
    case State::issued:
      return {true, {}};
    case State::traded:
      return {false, "the sounds' file was handed to this process before"};
    case State::told:
      break;
  }
  return {};
}

}  // namespace platform
