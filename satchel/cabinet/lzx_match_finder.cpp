#include "lzx_match_finder.h"

#include <string.h>

#include <algorithm>

namespace {
// Bytes kept ahead of the window, so that the buffer slides once per this much input. The slack
// after the end lets Length read 8 bytes at a time.
constexpr uint32_t kAhead = 1u << 21, kSlack = 16;
}  // namespace

LzxMatchFinder::LzxMatchFinder(unsigned windowBits)
    : window_(1u << windowBits),
      maxOffset_(window_ - 3),
      buffer_(window_ + kAhead + kSlack),
      head_(1u << kHashBits),
      previous_(window_) {}

void LzxMatchFinder::Reset() {
  base_ = end_ = filed_ = 0;
  std::fill(head_.begin(), head_.end(), 0);
  std::fill(previous_.begin(), previous_.end(), 0);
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

uint32_t LzxMatchFinder::Length(uint32_t position, uint32_t offset, uint32_t limit) const {
  const uint8_t *here = At(position), *there = here - offset;
  uint32_t length = 0;
  while (length + 8 <= limit) {
    uint64_t a, b;
    memcpy(&a, here + length, 8);
    memcpy(&b, there + length, 8);
    if (a != b) return length + (uint32_t)(__builtin_ctzll(a ^ b) >> 3);
    length += 8;
  }
  while (length < limit && here[length] == there[length]) length++;
  return length;
}

void LzxMatchFinder::File(uint32_t position) {
  // The last two positions of the input have no three bytes to hash; the slack's zeros stand
  // in, and a match found through them is cut at the end anyway.
  uint32_t &head = head_[Hash(At(position))];
  previous_[position & (window_ - 1)] = head;
  head = position + 1;
}

void LzxMatchFinder::Insert(uint32_t position) {
  for (; filed_ <= position; filed_++) File(filed_);
}
