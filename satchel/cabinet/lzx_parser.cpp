#include "lzx_parser.h"

#include <stddef.h>

#include <algorithm>
#include <stdexcept>

#include "huffman_lengths.h"

namespace {
// Search effort: positions looked at down a tree, and the match length that ends a search and
// is taken without weighing the positions it covers. Fixed, so that every run gives the same
// bytes.
constexpr unsigned kDepth = 8;
constexpr uint32_t kNice = 128;
// After a match of kLongEnough bytes the next position is not searched (nor filed): its search
// would mostly find the same copy one byte on, which the match's shorter lengths already offer.
constexpr uint32_t kLongEnough = 64;
// Lengths weighed one by one for each offset found; past these only the longest. Splitting a
// long match rarely pays, and every length weighed costs time.
constexpr uint32_t kWeighedLengths = 64;
// Through bytes that find no match (compressed media, say) the search steps further the longer
// the run: after kSkipAfter positions without a match every other position is searched, and so
// on up to every kMaxStep; a match brings the step back to 1. Positions not searched are not
// filed either: on such data every filing and every search touches memory at random across the
// window, which is most of the time spent.
constexpr uint32_t kSkipAfter = 64, kSkipGrowth = 32, kMaxStep = 8;
// The match length that counts as found for the step: shorter ones turn up by chance in a large
// window of random bytes, and never pay.
constexpr uint32_t kUseful = 5;
// Bits of a symbol the previous frame did not use (it costs a change of the tree too).
constexpr uint32_t kUnusedBits = 12;
constexpr uint32_t kUnreached = UINT32_MAX;
}  // namespace

LzxParser::LzxParser(LzxMatchFinder &finder, unsigned windowBits)
    : finder_(finder),
      mainSymbols_(kLzxLiterals + 8 * LzxSlots(windowBits)),
      nodes_(kLzxFrameSize + 1) {
  Reset();
}

void LzxParser::Reset() {
  repeated_[0] = repeated_[1] = repeated_[2] = 1;
  // Before any statistics: literals of 8 bits, match symbols of 8, lengths of 6.
  std::fill(main_, main_ + kLzxMainSymbols, 8);
  std::fill(length_, length_ + kLzxLengthSymbols, 6);
}

void LzxParser::Learn(const LzxCounts &counts) {
  uint8_t main[kLzxMainSymbols] = {}, length[kLzxLengthSymbols] = {};
  HuffmanLengths(counts.main, mainSymbols_, kLzxMaxCodeLength, main);
  HuffmanLengths(counts.length, kLzxLengthSymbols, kLzxMaxCodeLength, length);
  for (unsigned s = 0; s < mainSymbols_; s++) main_[s] = main[s] ? main[s] : kUnusedBits;
  for (unsigned s = 0; s < kLzxLengthSymbols; s++) length_[s] = length[s] ? length[s] : kUnusedBits;
}

// Offers the node `from` a match of each length from shortest to longest (those past
// kWeighedLengths only at longest) at offset, or at repeated offset `repeat`. Lengths up to 8
// have a main symbol each; longer ones share the eighth and add a length symbol.
void LzxParser::Relax(uint32_t from, uint32_t offset, int repeat, uint32_t shortest,
                      uint32_t longest) {
  const Node &here = nodes_[from];
  unsigned slot = repeat >= 0 ? (unsigned)repeat : LzxSlotOf(offset + 2);
  const uint32_t base = here.cost + (repeat >= 0 ? 0 : LzxExtraBits(slot));
  const uint32_t *symbols = main_ + kLzxLiterals + 8 * slot;
  auto offer = [&](uint32_t length, uint32_t cost) {
    Node &there = nodes_[from + length];
    if (cost >= there.cost) return;
    there.cost = cost;
    there.offset = offset;
    there.length = (uint16_t)length;
    there.repeat = (int8_t)repeat;
  };
  constexpr uint32_t kLongLengths = kLzxMinMatch + kLzxPrimaryLengths;
  uint32_t length = shortest;
  for (; length <= longest && length < kLongLengths; length++)
    offer(length, base + symbols[length - kLzxMinMatch]);
  const uint32_t longBase = base + symbols[kLzxPrimaryLengths];
  for (const uint32_t weighed = std::min(longest, kWeighedLengths); length <= weighed; length++)
    offer(length, longBase + length_[length - kLongLengths]);
  if (length <= longest) offer(longest, longBase + length_[longest - kLongLengths]);
}

// A node's repeated offsets, from those of the node its item starts at: set once the node is
// reached for good, rather than at every offer made to it.
void LzxParser::Settle(uint32_t at) {
  Node &node = nodes_[at];
  const uint32_t *before = nodes_[at - node.length].r;
  if (node.length == 1) {
    std::copy(before, before + 3, node.r);
  } else if (node.repeat < 0) {
    node.r[0] = node.offset, node.r[1] = before[0], node.r[2] = before[1];
  } else {
    // R1 and R2 trade places with R0 when used; R0 stays.
    node.r[0] = before[node.repeat], node.r[1] = before[1], node.r[2] = before[2];
    node.r[node.repeat] = before[0];
  }
}

// Replays the frame's path as the decoder will, with its own R0 R1 R2, and compares every
// match's bytes with the bytes it stands for over its whole length. A cabinet holds no checksum
// of what it expands to, so a match that is wrong here would come out wrong in every reader
// without a word: the packer stops instead. It costs one comparison of the frame's bytes.
void LzxParser::Check(uint32_t start) const {
  uint32_t r[3] = {repeated_[0], repeated_[1], repeated_[2]};
  uint32_t from = 0;
  for (uint32_t to : path_) {
    const Node &node = nodes_[to];
    const uint32_t position = start + from, length = to - from;
    from = to;
    if (length == 1) continue;
    uint32_t offset;
    if (node.repeat < 0) {
      offset = node.offset;
      r[2] = r[1], r[1] = r[0], r[0] = offset;
    } else {
      offset = r[node.repeat];
      r[node.repeat] = r[0], r[0] = offset;
    }
    if (offset != node.offset || offset == 0 || offset > position ||
        offset > finder_.maxOffset() || finder_.Length(position, offset, length) != length)
      throw std::logic_error("the LZX parse made a match that does not repeat its bytes");
  }
}

LzxItem LzxParser::Item(const Node &node) const {
  LzxItem item{};
  unsigned slot = (unsigned)node.repeat;
  if (node.repeat < 0) {
    uint32_t formatted = node.offset + 2;
    slot = LzxSlotOf(formatted);
    item.footer = formatted - LzxSlotBase(slot);
    item.extra = (uint8_t)LzxExtraBits(slot);
  }
  uint32_t header = std::min<uint32_t>(node.length - kLzxMinMatch, kLzxPrimaryLengths);
  item.main = (uint16_t)(kLzxLiterals + 8 * slot + header);
  item.length = header == kLzxPrimaryLengths
                    ? (uint16_t)(node.length - kLzxMinMatch - kLzxPrimaryLengths)
                    : kLzxNoLength;
  return item;
}

void LzxParser::Parse(uint32_t start, uint32_t end, std::vector<LzxItem> &items,
                      LzxCounts &counts) {
  const uint32_t n = end - start;
  nodes_[0].cost = 0;
  std::copy(repeated_, repeated_ + 3, nodes_[0].r);
  for (uint32_t i = 1; i <= n; i++) nodes_[i].cost = kUnreached;

  uint32_t misses = 0, searchFrom = 0;
  for (uint32_t i = 0; i < n;) {
    const uint32_t position = start + i, limit = std::min(n - i, kLzxMaxMatch);
    const uint8_t byte = *finder_.At(position);
    if (i + 2 < n) finder_.Prefetch(position + 1);
    if (i > 0) Settle(i);
    Node &next = nodes_[i + 1];
    if (nodes_[i].cost + main_[byte] < next.cost) {
      next.cost = nodes_[i].cost + main_[byte];
      next.length = 1;
    }
    uint32_t longest = 0;
    for (int r = 0; r < 3; r++) {
      uint32_t offset = nodes_[i].r[r];
      if (offset > position) continue;
      uint32_t length = finder_.Length(position, offset, limit);
      if (length < kLzxMinMatch) continue;
      longest = std::max(longest, length);
      // R0 after a match goes on with that match's copy, whose start has offered every length
      // up to kWeighedLengths in one item: here only the lengths beyond are new.
      const uint32_t arrived = i > 0 ? nodes_[i].length : 1;
      uint32_t shortest = kLzxMinMatch;
      if (r == 0 && arrived > 1 && arrived < kWeighedLengths)
        shortest = std::max(shortest, kWeighedLengths + 1 - arrived);
      if (shortest <= length) Relax(i, offset, r, shortest, length);
    }
    uint32_t step =
        misses < kSkipAfter ? 1 : std::min(kMaxStep, 1 + (misses - kSkipAfter) / kSkipGrowth);
    if (i % step == 0 && i >= searchFrom) {
      // A new offset is weighed only for lengths no repeated offset reaches: for those the
      // repeated one costs fewer bits (no offset to send), and weighing costs time.
      uint32_t shortest = std::max(kLzxMinMatch + 1, longest + 1);
      finder_.Search(position, end, kDepth, kNice, [&](uint32_t length, uint32_t offset) {
        const uint32_t *r = nodes_[i].r;
        if (offset != r[0] && offset != r[1] && offset != r[2] && shortest <= length)
          Relax(i, offset, -1, shortest, length);
        shortest = std::max(shortest, length + 1);
        longest = std::max(longest, length);
      });
    }
    if (longest >= kLongEnough) searchFrom = i + 2;
    misses = longest >= kUseful ? 0 : misses + 1;
    if (longest >= kNice) {
      // Taken whole: the positions it covers are neither weighed nor filed. Such matches come
      // in runs (data repeated), where the positions around them find the same copies.
      i += longest;
    } else {
      i++;
    }
  }

  // The cheapest path, from the frame's end back to its start.
  size_t first = items.size();
  path_.clear();
  for (uint32_t i = n; i > 0; i -= nodes_[i].length) {
    const Node &node = nodes_[i];
    path_.push_back(i);
    items.push_back(node.length == 1 ? LzxItem{*finder_.At(start + i - 1), kLzxNoLength, 0, 0}
                                     : Item(node));
  }
  std::reverse(items.begin() + (ptrdiff_t)first, items.end());
  std::reverse(path_.begin(), path_.end());
  Check(start);
  Settle(n);
  std::copy(nodes_[n].r, nodes_[n].r + 3, repeated_);
  LzxCounts frame;
  for (size_t i = first; i < items.size(); i++) frame.Count(items[i]);
  counts.Add(frame);
  Learn(frame);
}
