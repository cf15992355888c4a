#include "stored_pages.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void release_stored_pages(AssetBundle embedded) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (const AssetEntry& entry : embedded) {
    // Only the pages that hold nothing but this stream.
    const auto start = reinterpret_cast<std::uintptr_t>(entry.stream.data());
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + entry.stream.size()) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
}
#else
void release_stored_pages(AssetBundle) {}
#endif
