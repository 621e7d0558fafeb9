#include "lzx_match_finder.h"

#include <algorithm>

namespace {
// Bytes kept ahead of the window, so that the buffer slides once per this much input. The slack
// after the end lets Extend read 8 bytes at a time, and the hash read 3 bytes at the end.
constexpr uint32_t kAhead = 1u << 21, kSlack = 16;
}  // namespace

LzxMatchFinder::LzxMatchFinder(unsigned windowBits)
    : window_(1u << windowBits),
      maxOffset_(window_ - 3),
      buffer_(window_ + kAhead + kSlack),
      head_(1u << kHashBits),
      tree_(2 * (size_t)window_) {}

void LzxMatchFinder::Reset() {
  base_ = end_ = 0;
  std::fill(head_.begin(), head_.end(), 0);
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
