#include "sound_arrival.h"

#include <algorithm>

namespace platform {

void SoundArrival::arrive(const SoundStore* store) {
  {
    std::lock_guard lock(mutex_);
    store_ = store;
  }
  settled_.notify_all();
}

void SoundArrival::fail(std::string reason) {
  {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }
  settled_.notify_all();
}

const SoundStore* SoundArrival::store() const {
  std::lock_guard lock(mutex_);
  return store_;
}

Result<const SoundStore*> SoundArrival::wait(std::chrono::milliseconds limit,
                                             const std::function<bool()>& cut_short) const {
  constexpr std::chrono::milliseconds kAskEvery{20};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (!store_ && !failure_) {
    if (cut_short()) return static_cast<const SoundStore*>(nullptr);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      const std::string waited = limit.count() % 1000 == 0
                                     ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
      return Error{"the program's answer did not come within " + waited};
    }
    settled_.wait_until(lock, std::min(deadline, now + kAskEvery));
  }
  if (store_) return store_;
  return Error{*failure_};
}

}  // namespace platform
