#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sealed_sounds.h"
#include "sound_extension/sound_store.h"
#include "support/result.h"

namespace platform {

// The file the web view's content process reads the page's sounds from, and
// where each sound lies in it.
struct SoundHandover {
  bool sealed = false;  // a sealed copy of the sounds, else the program's file
  int sealed_fd = -1;   // the copy, once made (seal_sounds)
  std::uint64_t file_size = 0;
  std::vector<StoredFile> files;
  std::string error;  // why no file can be handed, when none can
};

// Where the user may change the program's file (a build tree, a copy in the
// home folder), a sealed copy of the sounds: a content process taken over by
// a page could otherwise change the program through the descriptor it holds.
// Elsewhere the program's own file, whose sounds the system shares with the
// program's image (a copy would hold the fireplace sound's 20 MB in memory).
// Only planned: the copy is made apart, with seal_sounds. `sounds` lie in the
// program's loaded image, which is `program`; a sound not found in that file
// is said on standard error and left out.
SoundHandover plan_sound_handover(std::span<const NamedSound> sounds, const char* program,
                                  bool user_may_change_program);

// A new read-only descriptor of the handed file.
Result<int> open_handed_file(const SoundHandover& handover, const char* program);

// Each content process is handed the file once: its start data carries a
// ticket, which it trades for the file. A process that asks again, or one
// with a ticket never issued, gets nothing, and is told why only once.
class HandoverTickets {
 public:
  std::string issue();

  struct Trade {
    bool hand_over = false;
    std::string why_not;  // empty when handed over, or when said before
  };
  Trade trade(std::string_view ticket);

 private:
  enum class State { issued, traded, told };
  std::map<std::string, State, std::less<>> tickets_;
  bool told_unknown_ = false;
};

}  // namespace platform
