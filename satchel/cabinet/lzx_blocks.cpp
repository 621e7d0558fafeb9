/*
 * Prices LZX blocks in bits before anything is written, then writes the one chosen. Symbol counts
 * become a coded plan with its trees and exact cost, which the caller weighs against the cost of
 * an uncompressed block before calling the matching header writer. Tree lengths go out as changes
 * from those the decoder already holds, so planning and writing must be given the same previous
 * lengths, and the caller carries the new ones forward after a coded block.
 */
#include "lzx_blocks.h"

#include <string.h>

#include "huffman_lengths.h"

namespace {
// One symbol of a pretree-coded list of lengths, with the extra bits that follow it.
struct PretreeItem {
  uint8_t symbol, extraBits, extra;
};

// Codes 0..16: the length's change, (old - new) mod 17. 17: 4..19 zeros (4 bits more); 18:
// 20..51 zeros (5 bits); 19: 4 or 5 lengths alike (1 bit), then the first one's change.
std::vector<PretreeItem> PretreeItems(const uint8_t *previous, const uint8_t *lengths, unsigned n) {
  std::vector<PretreeItem> items;
  // Adding 17 first keeps the difference from going negative: from 5 to 7 is (5 + 17 - 7) % 17 =
  // 15.
  auto change = [&](unsigned i) { return (uint8_t)((previous[i] + 17 - lengths[i]) % 17); };
  for (unsigned i = 0; i < n;) {
    unsigned run = 1;
    while (i + run < n && lengths[i + run] == lengths[i]) run++;
    // Zero runs need no previous length, so they are tried first. A run of 60 goes out as 51
    // (extra 31), then the 9 left as symbol 17 with extra 5.
    if (lengths[i] == 0 && run >= 20) {
      run = run > 51 ? 51 : run;
      items.push_back({18, 5, (uint8_t)(run - 20)});
    } else if (lengths[i] == 0 && run >= 4) {
      run = run > 19 ? 19 : run;
      items.push_back({17, 4, (uint8_t)(run - 4)});
    } else if (run >= 4) {
      // One change for 4 or 5 lengths alike.
      run = run > 5 ? 5 : run;
      items.push_back({19, 1, (uint8_t)(run - 4)});
      items.push_back({change(i), 0, 0});
    } else {
      // Runs under 4 advance by one length, and the rest of the run is looked at again on the next
      // turn.
      run = 1;
      items.push_back({change(i), 0, 0});
    }
    i += run;
  }
  return items;
}

struct TreePart {
  std::vector<PretreeItem> items;
  uint8_t pretree[kLzxPretreeSymbols] = {};
  uint64_t bits = 0;
};

// Builds the pretree from the items' own frequencies and totals the part's cost: 80 bits for the
// 20 pretree lengths, then each item's code and extra bits.
TreePart PlanPart(const uint8_t *previous, const uint8_t *lengths, unsigned n) {
  TreePart part;
  part.items = PretreeItems(previous, lengths, n);
  uint32_t counts[kLzxPretreeSymbols] = {};
  for (const PretreeItem &item : part.items) counts[item.symbol]++;
  HuffmanLengths(counts, kLzxPretreeSymbols, kLzxMaxPretreeLength, part.pretree);
  part.bits = 4 * kLzxPretreeSymbols;
  for (const PretreeItem &item : part.items)
    part.bits += part.pretree[item.symbol] + item.extraBits;
  return part;
}

void WritePart(LzxBits &bits, const uint8_t *previous, const uint8_t *lengths, unsigned n) {
  // Planning again from the same inputs gives the same items and pretree, so exactly the bits
  // counted by TreeBits are written.
  TreePart part = PlanPart(previous, lengths, n);
  uint16_t codes[kLzxPretreeSymbols] = {};
  CanonicalCodes(part.pretree, kLzxPretreeSymbols, codes);
  for (unsigned s = 0; s < kLzxPretreeSymbols; s++) bits.Put(part.pretree[s], 4);
  for (const PretreeItem &item : part.items) {
    bits.Put(codes[item.symbol], part.pretree[item.symbol]);
    bits.Put(item.extra, item.extraBits);
  }
}

// The main tree is split at 256 as in the stream, so no run crosses from literals to match symbols
// and each part has its own pretree.
uint64_t TreeBits(const LzxTrees &previous, const LzxTrees &trees, unsigned mainSymbols) {
  return PlanPart(previous.main, trees.main, kLzxLiterals).bits +
         PlanPart(previous.main + kLzxLiterals, trees.main + kLzxLiterals,
                  mainSymbols - kLzxLiterals)
             .bits +
         PlanPart(previous.length, trees.length, kLzxLengthSymbols).bits;
}

// A counted symbol of length 0 would add nothing, so the trees must cover every symbol counted. A
// single frame's counts meet this when the trees were built from the whole block's.
uint64_t Dot(const uint32_t *counts, const uint8_t *lengths, unsigned n) {
  uint64_t sum = 0;
  for (unsigned s = 0; s < n; s++) sum += (uint64_t)counts[s] * lengths[s];
  return sum;
}
}  // namespace

void LzxCounts::Add(const LzxCounts &other) {
  for (unsigned s = 0; s < kLzxMainSymbols; s++) main[s] += other.main[s];
  for (unsigned s = 0; s < kLzxLengthSymbols; s++) length[s] += other.length[s];
  for (unsigned s = 0; s < kLzxAlignedSymbols; s++) aligned[s] += other.aligned[s];
  verbatimBits += other.verbatimBits;
  alignedBits += other.alignedBits;
}

uint64_t SymbolBits(const LzxCounts &counts, const LzxBlockPlan &plan, unsigned mainSymbols) {
  uint64_t bits = Dot(counts.main, plan.trees.main, mainSymbols) +
                  Dot(counts.length, plan.trees.length, kLzxLengthSymbols);
  // An offset with 5 extra bits costs 5 in a verbatim block, but 2 plus its aligned code's length
  // here.
  if (plan.type == kLzxBlockAligned)
    return bits + counts.alignedBits + Dot(counts.aligned, plan.trees.aligned, kLzxAlignedSymbols);
  return bits + counts.verbatimBits;
}

LzxBlockPlan PlanCodedBlock(const LzxCounts &counts, unsigned mainSymbols,
                            const LzxTrees &previous) {
  LzxBlockPlan plan;
  plan.type = kLzxBlockVerbatim;
  HuffmanLengths(counts.main, mainSymbols, kLzxMaxCodeLength, plan.trees.main);
  HuffmanLengths(counts.length, kLzxLengthSymbols, kLzxMaxCodeLength, plan.trees.length);
  plan.headerBits = 3 + 24 + TreeBits(previous, plan.trees, mainSymbols);
  plan.symbolBits = SymbolBits(counts, plan, mainSymbols);

  // The aligned tree pays when the low three bits of the offsets lean one way (tables of
  // records, code aligned to 4 or 16 bytes); it costs its 24 bits of lengths.
  LzxBlockPlan aligned = plan;
  // Main and length trees stay as they are, since the block type changes only how offsets' extra
  // bits are sent.
  aligned.type = kLzxBlockAligned;
  HuffmanLengths(counts.aligned, kLzxAlignedSymbols, kLzxMaxAlignedLength, aligned.trees.aligned);
  aligned.headerBits += 3 * kLzxAlignedSymbols;
  aligned.symbolBits = SymbolBits(counts, aligned, mainSymbols);
  bool anyAligned = false;
  for (unsigned s = 0; s < kLzxAlignedSymbols; s++) anyAligned |= counts.aligned[s] != 0;
  // On a tie the verbatim block wins. With no offset of 3 or more extra bits the aligned tree
  // would be empty, so that type is ruled out.
  return anyAligned && aligned.bits() < plan.bits() ? aligned : plan;
}

uint64_t UncompressedBits(uint64_t n, unsigned held) {
  unsigned header = (held + 27) % 16;  // bits into a word after type and length
  // From held 0, 27 header bits leave 11 in the word and 5 pad it. From held 5 they end on a
  // boundary, and a whole word of 16 is added. The 12 bytes are the repeated offsets, and n & 1 is
  // the pad byte.
  return 27 + (16 - header) + 8 * (12 + n + (n & 1));
}

void WriteCodedHeader(LzxBits &bits, const LzxBlockPlan &plan, uint32_t length,
                      unsigned mainSymbols, const LzxTrees &previous) {
  bits.Put(plan.type, 3);
  // The length must be below 2^24, as Put drops higher bits.
  bits.Put(length >> 8, 16);
  bits.Put(length & 0xFF, 8);
  if (plan.type == kLzxBlockAligned)
    for (unsigned s = 0; s < kLzxAlignedSymbols; s++) bits.Put(plan.trees.aligned[s], 3);
  WritePart(bits, previous.main, plan.trees.main, kLzxLiterals);
  WritePart(bits, previous.main + kLzxLiterals, plan.trees.main + kLzxLiterals,
            mainSymbols - kLzxLiterals);
  WritePart(bits, previous.length, plan.trees.length, kLzxLengthSymbols);
}

// Keeps a reference to plan, which must outlive the writer. The codes are built once, so one
// writer serves all the frames of a block.
LzxSymbolWriter::LzxSymbolWriter(const LzxBlockPlan &plan, unsigned mainSymbols) : plan_(plan) {
  CanonicalCodes(plan.trees.main, mainSymbols, main_);
  CanonicalCodes(plan.trees.length, kLzxLengthSymbols, length_);
  CanonicalCodes(plan.trees.aligned, kLzxAlignedSymbols, aligned_);
}

void LzxSymbolWriter::Write(LzxBits &bits, const std::vector<LzxItem> &items) const {
  const LzxTrees &trees = plan_.trees;
  const bool aligned = plan_.type == kLzxBlockAligned;
  for (const LzxItem &item : items) {
    bits.Put(main_[item.main], trees.main[item.main]);
    if (item.main < kLzxLiterals) continue;
    if (item.length != kLzxNoLength) bits.Put(length_[item.length], trees.length[item.length]);
    // The limit of 3 must match LzxCounts::Count, or the planned cost and the aligned tree would
    // not fit what is sent. With 5 extra bits and footer 22, the top bits go out as 2 in two bits,
    // then symbol 6 in the aligned tree.
    if (aligned && item.extra >= 3) {
      bits.Put(item.footer >> 3, item.extra - 3u);
      bits.Put(aligned_[item.footer & 7], trees.aligned[item.footer & 7]);
    } else {
      bits.Put(item.footer, item.extra);
    }
  }
}

void WriteUncompressedHeader(LzxBits &bits, std::vector<uint8_t> &out, uint32_t length,
                             const uint32_t repeated[3]) {
  bits.Put(kLzxBlockUncompressed, 3);
  bits.Put(length >> 8, 16);
  bits.Put(length & 0xFF, 8);
  // The decoder drops 1 to 16 bits here, never 0: a whole word when already on a boundary.
  if (bits.held() == 0)
    bits.Put(0, 16);
  else
    bits.Align();
  // These bytes bypass the bit writer, so out must be the vector behind bits, and the padding
  // above must have left no bits pending, or they would land after the offsets.
  for (unsigned r = 0; r < 3; r++)
    for (unsigned b = 0; b < 4; b++) out.push_back((uint8_t)(repeated[r] >> (8 * b)));
}
