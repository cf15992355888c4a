#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The bytes of a file of the fixture page, by its table key.
inline std::vector<std::uint8_t> fixture_file(const std::string& key) {
  std::ifstream in(std::string(TALVO_ASSET_FIXTURE_DIR) + key, std::ios::binary);
  if (!in) throw std::runtime_error("no fixture file " + key);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}
