#include "lzx_match_finder.h"

#include <stdlib.h>

#include <algorithm>
#include <new>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
// Bytes kept ahead of the window, so that the buffer slides once per this much input. The slack
// after the end lets Extend and the hashes read 8 bytes at a time up to the end, and Prefetch
// hash the bytes kPrefetchAhead further.
constexpr uint32_t kAhead = 1u << 21, kSlack = 32;
constexpr size_t kLargePage = 2u << 20;
}  // namespace

template <typename T>
T *LzxLargeAllocator<T>::allocate(size_t n) {
#ifdef __linux__
  // Whole large pages, aligned to one; madvise is only advice, and its failure costs speed only.
  size_t bytes = (n * sizeof(T) + kLargePage - 1) / kLargePage * kLargePage;
  void *p = aligned_alloc(kLargePage, bytes);
  if (p == nullptr) throw std::bad_alloc();
  madvise(p, bytes, MADV_HUGEPAGE);
  return static_cast<T *>(p);
#else
  return std::allocator<T>().allocate(n);
#endif
}

template <typename T>
void LzxLargeAllocator<T>::deallocate(T *p, size_t n) {
#ifdef __linux__
  (void)n;
  free(p);
#else
  std::allocator<T>().deallocate(p, n);
#endif
}

template struct LzxLargeAllocator<uint8_t>;
template struct LzxLargeAllocator<uint32_t>;

LzxMatchFinder::LzxMatchFinder(unsigned windowBits)
    : window_(1u << windowBits),
      maxOffset_(window_ - 4),
      buffer_(window_ + kAhead + kSlack),
      head_(1u << kHashBits),
      near3_(1u << kNearBits),
      near4_(1u << kNearBits),
      tree_(2 * (size_t)window_) {}

void LzxMatchFinder::Reset() {
  base_ = end_ = 0;
  std::fill(head_.begin(), head_.end(), 0);
  std::fill(near3_.begin(), near3_.end(), 0);
  std::fill(near4_.begin(), near4_.end(), 0);
}

uint8_t *LzxMatchFinder::Append(const uint8_t *data, uint32_t n) {
  if (end_ - base_ + n > window_ + kAhead) {
    // Keep the window before the end; matches reach no further back.
    uint32_t keep = std::min(end_ - base_, window_);
    memmove(buffer_.data(), At(end_ - keep), keep);
    base_ = end_ - keep;
  }
  uint8_t *to = &buffer_[end_ - base_];
  memcpy(to, data, n);
  memset(to + n, 0, kSlack);
  end_ += n;
  return to;
}
