#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/asset_bundle.h"

// The bytes of a file of the fixture page, by its table key (UTF-8, which a
// narrow file name is not on Windows).
inline std::vector<std::uint8_t> fixture_file(const std::string& key) {
  const std::string path = TALVO_ASSET_FIXTURE_DIR + key;
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                   std::ios::binary);
  if (!in) throw std::runtime_error("no fixture file " + key);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::vector<std::uint8_t> bytes_of(const AssetBytes& bytes) {
  return {bytes.view().begin(), bytes.view().end()};
}
