// The RGBA image the tracer works on, and its JSON form.
#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/memory.h"

namespace lirk::trace {

using Rgba = std::array<std::uint8_t, 4>;

// An allocator whose value-less construction leaves trivial values as they
// are: resizing a vector of them reserves memory without writing it, so a
// buffer that is filled later is written once and its pages are touched only
// as its data arrives. Large buffers ask for huge pages.

template <class T>
struct UninitAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>::allocate(n);
    advise_huge_pages(p, n * sizeof(T));
    return p;
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PixelList = std::vector<Rgba, UninitAllocator<Rgba>>;

// Row-major pixels, top row first: pixel (x, y) is entry y * width + x.
// Entries beyond width * height are never read.
struct ImageCore {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  PixelList pixels;
};

// Reads the image JSON: {"width", "height", "pixels"} (all required) or the
// array [width, height, pixels]. Faults: "Invalid image JSON: {}".
Result<ImageCore> parse_image_json(std::string_view text);

}  // namespace lirk::trace
