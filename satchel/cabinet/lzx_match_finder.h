// Hash chains over the LZX window: every position is filed under a hash of its first three
// bytes, and a search walks the positions with the same hash from the nearest back, as far as
// the window reaches. Positions count from the folder's first byte.
#ifndef SATCHEL_LZX_MATCH_FINDER_H
#define SATCHEL_LZX_MATCH_FINDER_H

#include <stdint.h>

#include <vector>

struct LzxMatch {
  uint32_t length = 0, offset = 0;
};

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
  uint32_t Length(uint32_t position, uint32_t offset, uint32_t limit) const;
  // Files position (at least the one after the last filed) and every one before it not filed
  // yet. Positions are filed once, in order.
  void Insert(uint32_t position);
  // Leaves the positions before position (from the first not filed) unfiled: no match will
  // start at them.
  void SkipTo(uint32_t position) { filed_ = position > filed_ ? position : filed_; }
  // Files position and calls found(length, offset) for each match of 3 bytes or more that is
  // longer than those before it, nearest first, up to limit bytes, offsets up to the window's
  // size less 3. Stops after `chain` positions or a match of `nice` bytes.
  template <typename Found>
  void Search(uint32_t position, uint32_t limit, unsigned chain, uint32_t nice, Found found);

 private:
  static uint32_t Hash(const uint8_t *p) {
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void File(uint32_t position);
  static constexpr unsigned kHashBits = 20;

  const uint32_t window_, maxOffset_;
  std::vector<uint8_t> buffer_;  // bytes from base_ on
  uint32_t base_ = 0, end_ = 0, filed_ = 0;
  std::vector<uint32_t> head_, previous_;  // positions + 1; 0 for none
};

template <typename Found>
void LzxMatchFinder::Search(uint32_t position, uint32_t limit, unsigned chain, uint32_t nice,
                            Found found) {
  Insert(position);
  if (limit < 3) return;
  const uint8_t *here = At(position);
  uint32_t best = 2;
  uint32_t candidate = previous_[position & (window_ - 1)];
  while (candidate != 0 && chain-- > 0) {
    uint32_t at = candidate - 1;
    uint32_t offset = position - at;
    if (offset > maxOffset_) break;
    const uint8_t *there = here - offset;
    if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
      uint32_t length = Length(position, offset, limit);
      if (length > best) {
        best = length;
        found(length, offset);
        if (length >= nice || length == limit) break;
      }
    }
    candidate = previous_[at & (window_ - 1)];
  }
}

#endif
