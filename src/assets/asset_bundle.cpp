#include "asset_bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace {

using DecoderPtr = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream,
                                                    std::size_t first_size) {
  DecoderPtr decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                     &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out(std::max<std::size_t>(first_size, 1));
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  std::size_t total_out = 0;
  while (true) {
    std::uint8_t* next_out = out.data() + total_out;
    std::size_t available_out = out.size() - total_out;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, &total_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() + std::max<std::size_t>(out.size() / 2, 4096));
      continue;
    }
    // Bytes after the end of the stream mean it is not the file we stored.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(total_out);
    return out;
  }
}

}  // namespace

std::optional<AssetBytes> find_asset(AssetBundle bundle, std::string_view key) {
  const auto entry =
      std::find_if(bundle.begin(), bundle.end(), [&](const AssetEntry& e) { return e.key == key; });
  if (entry == bundle.end()) return std::nullopt;
  if (entry->storage == AssetStorage::as_is) return AssetBytes(entry->stream);
  auto decoded = decompress(
      entry->stream, entry->original_size != 0 ? entry->original_size : entry->stream.size());
  if (!decoded) return std::nullopt;
  return AssetBytes(std::move(*decoded));
}
