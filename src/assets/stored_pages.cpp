#include "stored_pages.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>

void release_stored_pages(std::span<const std::uint8_t> embedded) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Only the pages that hold nothing but these bytes.
  const auto start = reinterpret_cast<std::uintptr_t>(embedded.data());
  const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + embedded.size()) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}
#else
void release_stored_pages(std::span<const std::uint8_t>) {}
#endif

void release_stored_pages(AssetBundle embedded) {
  for (const AssetEntry& entry : embedded) release_stored_pages(entry.stream);
}
