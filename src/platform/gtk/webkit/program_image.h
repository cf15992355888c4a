#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// Where bytes of the program's own loaded image lie in its executable file:
// the file offset of `address`, when all `size` bytes are loaded from the file.
std::optional<std::uint64_t> program_file_offset(const void* address, std::size_t size);

}  // namespace platform
