#include "program_image.h"

#include <link.h>

namespace platform {
namespace {

struct Search {
  std::uintptr_t address;
  std::size_t size;
  std::optional<std::uint64_t> offset;
};

// Called for the program first, then for each shared object; only the
// program is looked at.
int search_program(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address < start || search->address - start > segment.p_filesz ||
        search->size > segment.p_filesz - (search->address - start)) {
      continue;
    }
    search->offset = segment.p_offset + (search->address - start);
    break;
  }
  return 1;
}

}  // namespace

std::optional<std::uint64_t> program_file_offset(const void* address, std::size_t size) {
  Search search{reinterpret_cast<std::uintptr_t>(address), size, std::nullopt};
  dl_iterate_phdr(search_program, &search);
  return search.offset;
}

}  // namespace platform
