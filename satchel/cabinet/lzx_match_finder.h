// Binary trees over the LZX window: every position is filed under a hash of its first three
// bytes, in a tree of the positions of that hash ordered by the bytes that follow them, the
// newest at the root. A search from the root goes down one path, from the nearest positions to
// older ones, and meets the longest matches on the way: far fewer steps find far longer matches
// than a chain of all positions would. Positions count from the folder's first byte.
#ifndef SATCHEL_LZX_MATCH_FINDER_H
#define SATCHEL_LZX_MATCH_FINDER_H

#include <stdint.h>
#include <string.h>

#include <vector>

class LzxMatchFinder {
 public:
  explicit LzxMatchFinder(unsigned windowBits);
  void Reset();

  // Adds n bytes after those added so far and returns where they now lie, for changes in place
  // before they are searched. Older bytes beyond the window may move or go.
  uint8_t *Append(const uint8_t *data, uint32_t n);
  const uint8_t *At(uint32_t position) const { return &buffer_[position - base_]; }
  uint32_t end() const { return end_; }

  // The length of the match at position with offset, up to limit bytes.
  uint32_t Length(uint32_t position, uint32_t offset, uint32_t limit) const {
    return Extend(At(position), At(position) - offset, 0, limit);
  }
  // Asks the memory for what a search at position will read first (its tree's root, and one
  // position further its hash's entry), so that the next search waits less.
  void Prefetch(uint32_t position) const {
    __builtin_prefetch(&head_[Hash(At(position + 1))]);
    uint32_t root = head_[Hash(At(position))];
    if (root != 0 && position - (root - 1) <= maxOffset_) {
      __builtin_prefetch(At(root - 1));
      __builtin_prefetch(&tree_[2 * ((root - 1) & (window_ - 1))]);
    }
  }
  // Files position and calls found(length, offset) for each match of 3 bytes or more longer
  // than those before it, nearest first, up to 257 bytes and not past end, offsets up to the
  // window's size less 3. Looks at `depth` positions at most, and stops at a match of `nice`
  // bytes. Positions are searched in rising order; one never searched is never found, which
  // is how the parse passes over runs it has matched or given up on.
  template <typename Found>
  void Search(uint32_t position, uint32_t end, unsigned depth, uint32_t nice, Found found) {
    uint32_t limit = end - position < 257 ? end - position : 257;
    Walk(position, limit, depth, nice, found);
  }

 private:
  static uint32_t Hash(const uint8_t *p) {
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  static uint32_t Extend(const uint8_t *here, const uint8_t *there, uint32_t length,
                         uint32_t limit) {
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
  template <typename Found>
  void Walk(uint32_t position, uint32_t limit, unsigned depth, uint32_t nice, Found found);
  static constexpr unsigned kHashBits = 20;

  const uint32_t window_, maxOffset_;
  std::vector<uint8_t> buffer_;  // bytes from base_ on
  uint32_t base_ = 0, end_ = 0;
  std::vector<uint32_t> head_;  // the root of each hash's tree: a position + 1, 0 for none
  // Per position (modulo the window): the roots of its subtrees of smaller and larger strings.
  std::vector<uint32_t> tree_;
};

// Puts position at the root of its hash's tree: the old tree is split, on the way down, into
// the strings smaller than position's and those larger. The last two bytes before the end have
// no three bytes to hash and stay out.
template <typename Found>
void LzxMatchFinder::Walk(uint32_t position, uint32_t limit, unsigned depth, uint32_t nice,
                          Found found) {
  if (limit < 3) return;
  const uint32_t mask = window_ - 1;
  uint32_t &head = head_[Hash(At(position))];
  uint32_t candidate = head;
  head = position + 1;
  uint32_t *smaller = &tree_[2 * (position & mask)], *larger = smaller + 1;
  uint32_t smallerLength = 0, largerLength = 0, best = 2;
  const uint8_t *here = At(position);
  while (candidate != 0 && depth-- > 0) {
    const uint32_t at = candidate - 1, offset = position - at;
    if (offset > maxOffset_) break;
    uint32_t *pair = &tree_[2 * (at & mask)];
    const uint8_t *there = here - offset;
    uint32_t length = smallerLength < largerLength ? smallerLength : largerLength;
    if (there[length] == here[length]) {
      length = Extend(here, there, length + 1, limit);
      if (length > best) {
        best = length;
        found(length, offset);
      }
      if (length >= limit || length >= nice) {
        // As good as equal: position takes the candidate's place and its subtrees.
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
    }
    if (there[length] < here[length]) {
      *smaller = candidate;
      smaller = &pair[1];
      candidate = pair[1];
      smallerLength = length;
    } else {
      *larger = candidate;
      larger = &pair[0];
      candidate = pair[0];
      largerLength = length;
    }
  }
  *smaller = *larger = 0;
}

#endif
