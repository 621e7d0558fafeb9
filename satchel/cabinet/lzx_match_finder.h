// Binary trees over the LZX window: every position is filed under a hash of its first six
// bytes, in a tree of the positions of that hash ordered by the bytes that follow them, the
// newest at the root. A search from the root goes down one path, from the nearest positions to
// older ones, and meets the longest matches on the way: far fewer steps find far longer matches
// than a chain of all positions would. Keyed on six bytes, the trees of common openings (a run
// of indentation, "return ") split into many small ones, so that the few steps a search takes
// reach the long matches instead of wading through the short ones. Matches of three to five
// bytes come from two tables of the last position of each 3- and 4-byte hash: a short match
// pays only when its offset is small, and the nearest has the smallest. Positions count from
// the folder's first byte.
#ifndef SATCHEL_LZX_MATCH_FINDER_H
#define SATCHEL_LZX_MATCH_FINDER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

// Memory for the window, the tables and the trees: tens of megabytes that every search reads at
// random. On Linux it asks for 2 MiB pages, so that those reads do not also miss the address
// translation cache, as they would across thousands of 4 KiB pages.
template <typename T>
struct LzxLargeAllocator {
  using value_type = T;
  LzxLargeAllocator() = default;
  template <typename U>
  LzxLargeAllocator(const LzxLargeAllocator<U> &) {}
  T *allocate(size_t n);
  void deallocate(T *p, size_t n);
  bool operator==(const LzxLargeAllocator &) const { return true; }
  bool operator!=(const LzxLargeAllocator &) const { return false; }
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
  uint32_t maxOffset() const { return maxOffset_; }

  // The length of the match at position with offset, up to limit bytes.
  uint32_t Length(uint32_t position, uint32_t offset, uint32_t limit) const {
    return Extend(At(position), At(position) - offset, 0, limit);
  }
  // Asks the memory for what a search at position will read first (its tree's root and the
  // bytes of its nearest short matches, and the table entries of the position kPrefetchAhead
  // further), so that the searches to come wait less: the tables and the trees lie across
  // megabytes, and each first read would otherwise wait for the memory.
  void Prefetch(uint32_t position) const {
    const uint8_t *ahead = At(position + kPrefetchAhead);
    __builtin_prefetch(&head_[TreeHash(ahead)]);
    __builtin_prefetch(&near3_[NearHash<3>(ahead)]);
    __builtin_prefetch(&near4_[NearHash<4>(ahead)]);
    const uint8_t *here = At(position);
    for (uint32_t last : {near3_[NearHash<3>(here)], near4_[NearHash<4>(here)]})
      if (Reaches(position, last)) __builtin_prefetch(At(last - 1));
    uint32_t root = head_[TreeHash(here)];
    if (Reaches(position, root)) {
      __builtin_prefetch(At(root - 1));
      __builtin_prefetch(&tree_[2 * ((root - 1) & (window_ - 1))]);
    }
  }
  // Files position and calls found(length, offset) for each match of 3 bytes or more longer
  // than those before it, nearest first, up to 257 bytes and not past end, offsets up to the
  // window's size less 4 (see maxOffset_). Looks at `depth` positions of the tree at most, and stops at a match
  // of `nice` bytes. Positions are searched in rising order; one never searched is never found,
  // which is how the parse passes over runs it has matched or given up on.
  template <typename Found>
  void Search(uint32_t position, uint32_t end, unsigned depth, uint32_t nice, Found found) {
    uint32_t limit = end - position < 257 ? end - position : 257;
    Walk(position, limit, depth, nice, found);
  }

 private:
  template <typename T>
  using Large = std::vector<T, LzxLargeAllocator<T>>;
  // 2^18 roots (1 MiB): keys that share a root share its tree, which stays ordered by the
  // bytes themselves, so the matches found are about the same as with 2^20 roots (output
  // within 0.03%), and the table a search starts from stays in the caches more often.
  static constexpr unsigned kHashBits = 18, kNearBits = 16, kTreeBytes = 6;
  static constexpr uint32_t kPrefetchAhead = 8;
  // The bytes that decide a string's place in its tree: as many as a match can use.
  static constexpr uint32_t kOrderedBytes = 257;

  // Whether a match at position may use the earlier position entry - 1 (an entry of the
  // tables, 0 for none): its bytes are still in the window, within the offsets LZX can send.
  bool Reaches(uint32_t position, uint32_t entry) const {
    return entry != 0 && position - (entry - 1) <= maxOffset_;
  }
  static uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
  }
  // The first bytes of p, read as a little-endian number, times an odd constant: the top bits.
  template <unsigned Bytes, unsigned Bits>
  static uint32_t HashOf(const uint8_t *p) {
    return (uint32_t)(((Load64(p) & (~0ull >> (64 - 8 * Bytes))) * 0x9E3779B97F4A7C15ull) >>
                      (64 - Bits));
  }
  static uint32_t TreeHash(const uint8_t *p) { return HashOf<kTreeBytes, kHashBits>(p); }
  template <unsigned Bytes>
  static uint32_t NearHash(const uint8_t *p) {
    return HashOf<Bytes, kNearBits>(p);
  }
  static uint32_t Extend(const uint8_t *here, const uint8_t *there, uint32_t length,
                         uint32_t limit) {
    while (length + 8 <= limit) {
      uint64_t a = Load64(here + length), b = Load64(there + length);
      if (a != b) return length + (uint32_t)(__builtin_ctzll(a ^ b) >> 3);
      length += 8;
    }
    while (length < limit && here[length] == there[length]) length++;
    return length;
  }
  // The match with the last position filed under position's hash in table, offered when it is
  // longer than best (which it then becomes). Files position in that place.
  template <unsigned Bytes, typename Found>
  void Nearest(std::vector<uint32_t> &table, uint32_t position, uint32_t limit, uint32_t &best,
               Found &found) {
    uint32_t &entry = table[NearHash<Bytes>(At(position))];
    const uint32_t last = entry;
    entry = position + 1;
    if (!Reaches(position, last)) return;
    const uint32_t offset = position - (last - 1);
    const uint32_t length = Extend(At(position), At(position) - offset, 0, limit);
    if (length > best) {
      best = length;
      found(length, offset);
    }
  }
  template <typename Found>
  void Walk(uint32_t position, uint32_t limit, unsigned depth, uint32_t nice, Found found);
  template <typename Found>
  void Look(uint32_t position, uint32_t limit, unsigned depth, uint32_t best, Found &found) const;

  // LZX lets a match reach back the window's size less 3, but 7-Zip (26.02 at least) expands a
  // match at exactly that offset one byte wrong and reports success: the farthest offset sent
  // is one less, which costs nothing measurable.
  const uint32_t window_, maxOffset_;
  Large<uint8_t> buffer_;  // bytes from base_ on
  uint32_t base_ = 0, end_ = 0;
  Large<uint32_t> head_;                 // the root of each hash's tree: a position + 1, 0 for none
  std::vector<uint32_t> near3_, near4_;  // the last position of each 3- and 4-byte hash, + 1
  // Per position (modulo the window): the roots of its subtrees of smaller and larger strings.
  Large<uint32_t> tree_;
};

// Offers the nearest short matches, then puts position at the root of its hash's tree: the old
// tree is split, on the way down, into the strings smaller than position's and those larger.
// The last bytes before the end, too few to hash, stay out of the tables they cannot fill.
//
// A search down the tree trusts that every string below a node shares with position at least
// the shorter of the prefixes it shared with the nodes it last turned at (smallerLength,
// largerLength), and compares only from there. That holds only while every string in a tree
// lies on the side of each node that its bytes say. So position is filed only where its order
// against every string it meets is known from its own bytes: up to kLzxMaxMatch of them, the
// most any comparison reads. Two strings equal that far are one key, and position takes the
// older one's place. A position whose bytes end sooner (the last of those added so far) could
// equal a string up to its end, where the order depends on bytes yet to come: it is searched
// without being filed.
template <typename Found>
void LzxMatchFinder::Walk(uint32_t position, uint32_t limit, unsigned depth, uint32_t nice,
                          Found found) {
  uint32_t best = 2;
  if (limit < 3) return;
  Nearest<3>(near3_, position, limit, best, found);
  if (limit < 4) return;
  Nearest<4>(near4_, position, limit, best, found);
  if (limit < kTreeBytes) return;
  if (end_ - position < kOrderedBytes) return Look(position, limit, depth, best, found);
  const uint32_t mask = window_ - 1;
  uint32_t &head = head_[TreeHash(At(position))];
  uint32_t candidate = head;
  head = position + 1;
  uint32_t *smaller = &tree_[2 * (position & mask)], *larger = smaller + 1;
  uint32_t smallerLength = 0, largerLength = 0;
  const uint8_t *here = At(position);
  while (candidate != 0 && depth-- > 0) {
    const uint32_t at = candidate - 1, offset = position - at;
    if (offset > maxOffset_) break;
    uint32_t *pair = &tree_[2 * (at & mask)];
    const uint8_t *there = here - offset;
    uint32_t length = smallerLength < largerLength ? smallerLength : largerLength;
    if (there[length] == here[length]) {
      length = Extend(here, there, length + 1, kOrderedBytes);
      const uint32_t usable = length < limit ? length : limit;
      if (usable > best) {
        best = usable;
        found(usable, offset);
      }
      if (length >= kOrderedBytes) {
        // One key: position takes the candidate's place and its subtrees.
        *smaller = pair[0];
        *larger = pair[1];
        return;
      }
    }
    // The candidate goes to the side its first differing byte says. After a nice match the
    // search ends there, and the candidate's subtree on position's side, whose strings would
    // have to be split against position's, is cut off: it holds only older positions.
    const bool enough = length >= nice;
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
    if (enough) break;
  }
  *smaller = *larger = 0;
}

// The search of Walk down position's tree, which it leaves as it is.
template <typename Found>
void LzxMatchFinder::Look(uint32_t position, uint32_t limit, unsigned depth, uint32_t best,
                          Found &found) const {
  const uint32_t mask = window_ - 1;
  uint32_t candidate = head_[TreeHash(At(position))];
  uint32_t smallerLength = 0, largerLength = 0;
  const uint8_t *here = At(position);
  while (candidate != 0 && depth-- > 0) {
    const uint32_t at = candidate - 1, offset = position - at;
    if (offset > maxOffset_) break;
    const uint32_t *pair = &tree_[2 * (at & mask)];
    const uint8_t *there = here - offset;
    uint32_t length = smallerLength < largerLength ? smallerLength : largerLength;
    if (there[length] == here[length]) {
      length = Extend(here, there, length + 1, limit);
      if (length > best) {
        best = length;
        found(length, offset);
      }
      if (length >= limit) return;
    }
    if (there[length] < here[length]) {
      candidate = pair[1];
      smallerLength = length;
    } else {
      candidate = pair[0];
      largerLength = length;
    }
  }
}

#endif
