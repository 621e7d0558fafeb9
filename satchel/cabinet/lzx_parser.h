// Turns a frame of bytes into LZX items: literals and matches, with the three repeated offsets
// the decoder keeps. The parse is lazy: a match is taken unless the one a byte later saves more,
// both judged by the bits they would cost under the code lengths of the frame before.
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
  // Parses the bytes from start to end (already added to the finder), which no match crosses,
  // appending the items and counting them.
  void Parse(uint32_t start, uint32_t end, std::vector<LzxItem> &items, LzxCounts &counts);
  // R0 R1 R2 after the items parsed so far.
  const uint32_t *repeated() const { return repeated_; }

 private:
  struct Choice {
    uint32_t length = 0, offset = 0;
    int repeat = -1;   // 0..2 when the offset is R0..R2
    int32_t gain = 0;  // bits saved against literals at their average cost, x16
  };
  Choice Best(uint32_t position, uint32_t limit);
  int32_t Gain(uint32_t length, uint32_t offset, int repeat) const;
  LzxItem Match(const Choice &choice);
  void Learn(const LzxCounts &counts);

  LzxMatchFinder &finder_;
  const unsigned mainSymbols_;
  uint32_t repeated_[3] = {1, 1, 1};
  // Estimated bits of each symbol, x16, and of an average literal.
  int32_t main_[kLzxMainSymbols], length_[kLzxLengthSymbols], averageLiteral_;
};

#endif
