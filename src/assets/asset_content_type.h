#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The media type for the "Content-Type" header of a file: by the signature of
// its first bytes, else by the extension of `path` (".svg" paths always by
// extension).
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);
