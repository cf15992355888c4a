#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

// Whether the file under `key` is one of the page's sounds. Sounds are always
// stored as they are: the web view's media player reads them in place.
inline bool is_sound(std::string_view key) { return key.ends_with(".mp3"); }

// How an entry holds its file.
enum class AssetStorage {
  brotli,  // one Brotli stream
  as_is,   // the file's own bytes: media that Brotli cannot shrink
};

// One file of the page: its absolute path and its stored bytes.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stream;
  // The file's own size when known at build time, so a request needs no
  // regrowing of its buffer; 0 when unknown.
  std::size_t original_size = 0;
  AssetStorage storage = AssetStorage::brotli;
};

using AssetBundle = std::span<const AssetEntry>;

// The table embedded in the executable, defined by the build step that
// compresses the page's build output.
AssetBundle embedded_bundle();

// A file's bytes: decoded into a buffer of their own, or, for a file stored
// as it is, the table's own memory, which lasts as long as the table.
class AssetBytes {
 public:
  AssetBytes() = default;
  explicit AssetBytes(std::vector<std::uint8_t> decoded) : bytes_(std::move(decoded)) {}
  explicit AssetBytes(std::span<const std::uint8_t> in_table) : bytes_(in_table) {}

  std::span<const std::uint8_t> view() const {
    return std::visit([](const auto& bytes) { return std::span<const std::uint8_t>(bytes); },
                      bytes_)
        .subspan(first_, count_);
  }
  bool in_table() const { return std::holds_alternative<std::span<const std::uint8_t>>(bytes_); }

  // From now on only `count` bytes from `first` on are seen, still where they
  // lie: in the table or in the decoded buffer. The part must lie inside.
  void narrow(std::size_t first, std::size_t count) {
    first_ += first;
    count_ = count;
  }

 private:
  std::variant<std::vector<std::uint8_t>, std::span<const std::uint8_t>> bytes_;
  std::size_t first_ = 0;
  std::size_t count_ = std::dynamic_extent;
};

// The bytes of the entry under `key` (exact match); nothing when the key is
// absent or its stream does not decode.
std::optional<AssetBytes> find_asset(AssetBundle bundle, std::string_view key);
