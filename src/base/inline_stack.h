// A stack of plain entries whose first N live in the object itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace lirk {

// A stack whose first N entries live in the object itself, beyond which it
// grows on the heap as a vector would; entries are plain data. The walks
// over the tree keep their stacks in one, so the walk of a small document
// (most icons are a few dozen elements, none deeply nested) takes nothing
// from the heap; so do the short lists read per element.
template <class T, std::size_t N = 48>
class InlineStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  InlineStack() = default;
  InlineStack(std::initializer_list<T> items) {
    for (const T& t : items) push_back(t);
  }
  InlineStack(const InlineStack&) = delete;
  InlineStack& operator=(const InlineStack&) = delete;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T& back() { return data_[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  void clear() { size_ = 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  void pop_back() { --size_; }
  void push_back(const T& t) {
    if (size_ == capacity_) grow();
    ::new (static_cast<void*>(data_ + size_)) T(t);
    ++size_;
  }
  template <class... A>
  void emplace_back(A&&... a) {
    push_back(T{std::forward<A>(a)...});
  }
  // Drops the entries from `n` on (a stack of fewer entries stays as it is).
  void shrink_to(std::size_t n) { size_ = std::min(size_, n); }

 private:
  void grow() {
    auto bigger = std::make_unique_for_overwrite<std::byte[]>(capacity_ * 2 * sizeof(T));
    std::memcpy(bigger.get(), static_cast<const void*>(data_), size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = reinterpret_cast<T*>(heap_.get());
    capacity_ *= 2;
  }
  // Raw room: the entries are made as they are pushed.
  alignas(T) std::byte inline_[N * sizeof(T)];
  std::unique_ptr<std::byte[]> heap_;
  T* data_ = reinterpret_cast<T*>(inline_);
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace lirk
