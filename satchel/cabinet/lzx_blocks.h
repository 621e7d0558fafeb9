// LZX blocks from parsed items: the trees built for a run of frames, what a block would cost in
// each of the three block types, and the block written into the bit stream frame by frame.
#ifndef SATCHEL_LZX_BLOCKS_H
#define SATCHEL_LZX_BLOCKS_H

#include <stdint.h>

#include <vector>

#include "lzx_bits.h"
#include "lzx_format.h"

constexpr uint16_t kLzxNoLength = 0xFFFF;

// A literal (main < 256) or a match: its main symbol (slot and length header), the length
// tree's symbol when the length header is 7, and the offset's extra bits.
struct LzxItem {
  uint16_t main;
  uint16_t length;
  uint32_t footer;
  uint8_t extra;
};

// How often each symbol occurs in some items, and their extra bits in either block type.
struct LzxCounts {
  uint32_t main[kLzxMainSymbols] = {};
  uint32_t length[kLzxLengthSymbols] = {};
  uint32_t aligned[kLzxAlignedSymbols] = {};
  uint64_t verbatimBits = 0;  // every offset's extra bits sent as they are
  uint64_t alignedBits = 0;   // the extra bits left when the low 3 go through the aligned tree
  void Count(const LzxItem &item) {
    main[item.main]++;
    if (item.length != kLzxNoLength) length[item.length]++;
    verbatimBits += item.extra;
    if (item.extra >= 3) {
      aligned[item.footer & 7]++;
      alignedBits += item.extra - 3u;
    } else {
      alignedBits += item.extra;
    }
  }
  void Add(const LzxCounts &other);
};

// The code lengths the decoder holds. Main and length lengths carry over from block to block
// (each block sends its lengths as changes to them); aligned lengths are sent whole.
struct LzxTrees {
  uint8_t main[kLzxMainSymbols] = {};
  uint8_t length[kLzxLengthSymbols] = {};
  uint8_t aligned[kLzxAlignedSymbols] = {};
};

// A block as it would be written: its type and trees, and the bits of its header (type, length,
// trees) and of its symbols.
struct LzxBlockPlan {
  unsigned type = kLzxBlockUncompressed;
  LzxTrees trees;
  uint64_t headerBits = 0, symbolBits = 0;
  uint64_t bits() const { return headerBits + symbolBits; }
};

// The cheapest verbatim or aligned block for counts over `mainSymbols` main symbols, its
// lengths sent against `previous`.
LzxBlockPlan PlanCodedBlock(const LzxCounts &counts, unsigned mainSymbols,
                            const LzxTrees &previous);
// The bits of the items counted in `counts` under the trees of a planned coded block.
uint64_t SymbolBits(const LzxCounts &counts, const LzxBlockPlan &plan, unsigned mainSymbols);
// The bits of an uncompressed block of n bytes whose header starts `held` bits into a word.
uint64_t UncompressedBits(uint64_t n, unsigned held);

// Writes a coded block's header: type, length and trees.
void WriteCodedHeader(LzxBits &bits, const LzxBlockPlan &plan, uint32_t length,
                      unsigned mainSymbols, const LzxTrees &previous);
// Writes items with the trees of a coded block.
class LzxSymbolWriter {
 public:
  LzxSymbolWriter(const LzxBlockPlan &plan, unsigned mainSymbols);
  void Write(LzxBits &bits, const std::vector<LzxItem> &items) const;

 private:
  const LzxBlockPlan &plan_;
  uint16_t main_[kLzxMainSymbols] = {}, length_[kLzxLengthSymbols] = {},
           aligned_[kLzxAlignedSymbols] = {};
};
// Writes an uncompressed block's header: type, length, padding and the repeated offsets. Its
// bytes follow as they are, then a pad byte when the length is odd.
void WriteUncompressedHeader(LzxBits &bits, std::vector<uint8_t> &out, uint32_t length,
                             const uint32_t repeated[3]);

#endif
