#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// One file of the page: its absolute path and its bytes as one Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stream;
  // The file's own size when known at build time, so a request needs no
  // regrowing of its buffer; 0 when unknown.
  std::size_t original_size = 0;
};

using AssetBundle = std::span<const AssetEntry>;

// The table embedded in the executable, defined by the build step that
// compresses the page's build output.
AssetBundle embedded_bundle();

// The decompressed bytes of the entry under `key` (exact match), in a buffer
// of its own; nothing when the key is absent or its stream does not decode.
std::optional<std::vector<std::uint8_t>> find_asset(AssetBundle bundle, std::string_view key);
