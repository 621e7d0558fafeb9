// Turns a frame of bytes into LZX items: literals and matches, with the three repeated offsets
// the decoder keeps. The parse is near-optimal: a pass over the frame finds, for every position,
// the cheapest way there from the frame's start (a literal, a match of every length up to what
// the match finder finds, a repeated offset), priced in the bits of the code lengths the frame
// before came out with; the path back from the frame's end is the parse. Each position's
// repeated offsets are those of its own cheapest path.
#ifndef SATCHEL_LZX_PARSER_H
#define SATCHEL_LZX_PARSER_H

#include <stdint.h>

#include <vector>

#include "lzx_blocks.h"
#include "lzx_match_finder.h"

class LzxParser {
 public:
  LzxParser(LzxMatchFinder &finder, unsigned windowBits);
  // A folder's start: repeated offsets 1, 1, 1 and no statistics.
  void Reset();
  // Parses the bytes from start to end (already added to the finder, at most a frame), which
  // no match crosses, appending the items and counting them.
  void Parse(uint32_t start, uint32_t end, std::vector<LzxItem> &items, LzxCounts &counts);
  // R0 R1 R2 after the items parsed so far.
  const uint32_t *repeated() const { return repeated_; }

 private:
  // The cheapest way found to a position of the frame: the item that ends there and the
  // repeated offsets after it.
  struct Node {
    uint32_t cost;
    uint32_t offset;  // the match's, 0 for a literal
    uint16_t length;  // 1 for a literal
    int8_t repeat;    // 0..2 when the match used R0..R2, else -1
    uint32_t r[3];    // set when the node is settled
  };
  void Settle(uint32_t at);
  void Relax(uint32_t from, uint32_t offset, int repeat, uint32_t shortest, uint32_t longest);
  LzxItem Item(const Node &node) const;
  void Check(uint32_t start) const;
  void Learn(const LzxCounts &counts);

  LzxMatchFinder &finder_;
  const unsigned mainSymbols_;
  uint32_t repeated_[3] = {1, 1, 1};
  std::vector<Node> nodes_;
  std::vector<uint32_t> path_;  // the ends of the frame's items, first to last
  // Estimated bits of each symbol.
  uint32_t main_[kLzxMainSymbols], length_[kLzxLengthSymbols];
};

#endif
