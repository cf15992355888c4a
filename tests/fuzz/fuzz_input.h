#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

// The fuzzer's bytes, taken apart from the front.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // One byte, or 0 when none is left.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // The text up to the next line feed (which is dropped), or all that is left.
  std::string_view line() {
    const auto end = rest_.find('\n');
    const std::string_view taken = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return taken;
  }

  std::string_view rest() const { return rest_; }
  std::span<const std::uint8_t> rest_bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(rest_.data()), rest_.size()};
  }

 private:
  std::string_view rest_;
};

// A property every input must keep; a broken one is a crash the fuzzer keeps.
inline void require(bool holds) {
  if (!holds) std::abort();
}
