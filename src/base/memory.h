// Memory hints for large buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lirk {

// Asks the kernel to back the whole 2 MiB blocks of a buffer of 8 MiB or more
// with huge pages, where it offers them on request (nothing happens
// elsewhere): a buffer of many megabytes then costs a few page faults
// instead of one per 4 KiB page touched. Call it before the buffer is first
// written (after reserving, before filling).
inline void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
  if (size < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// A vector of n zero (value-initialised) elements on huge pages where the
// kernel offers them.
template <class T>
std::vector<T> zeroed_vector(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  advise_huge_pages(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

}  // namespace lirk
