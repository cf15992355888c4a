#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "sound_store.h"
#include "support/result.h"

namespace platform {

// The page's sounds as they come from the program, which answers the
// extension's request some time after the content process starts: a sound
// the page asks for sooner is waited for by the player's thread.
class SoundArrival {
 public:
  // The sounds are in, for good: the store outlives this object.
  void arrive(const SoundStore* store);
  // They will not come, for `reason`.
  void fail(std::string reason);

  // The store when it is in, without waiting.
  const SoundStore* store() const;

  // Waits until the store is in, it fails, `limit` passes, or `cut_short`
  // (asked every few milliseconds) says stop: the store, an error that says
  // why it did not come, or null when cut short.
  Result<const SoundStore*> wait(std::chrono::milliseconds limit,
                                 const std::function<bool()>& cut_short) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  const SoundStore* store_ = nullptr;
  std::optional<std::string> failure_;
};

}  // namespace platform
