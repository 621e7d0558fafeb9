#include "lzx_compressor.h"

#include <string.h>

#include <stdexcept>
#include <vector>

#include "lzx_blocks.h"
#include "lzx_format.h"
#include "lzx_match_finder.h"
#include "lzx_parser.h"

namespace {
// Frames a block may gather: enough for the trees to pay off on uniform data, few enough that
// the frames waiting for their block stay small in memory (their items and bytes).
constexpr size_t kMaxBlockFrames = 32;
constexpr unsigned kStreamHeaderBits = 33;

// The decoder rewrites the 32-bit operand after each E8 byte (x86 CALL) from an absolute target
// back to a relative one; this turns relative targets into absolute ones, which repeat across
// calls of the same function and so compress. Exactly the inverse of libmspack's lzxd.c: the
// same scan (an E8 byte skips its four operand bytes), the same range, no translation in a
// frame's last 10 bytes.
void TranslateCalls(uint8_t *data, uint32_t n, uint32_t position) {
  if (n <= kLzxUntranslatedTail || position / kLzxFrameSize >= kLzxTranslatedFrames) return;
  const int64_t size = kLzxTranslationSize;
  int64_t at = position;
  for (uint32_t i = 0; i < n - kLzxUntranslatedTail;) {
    if (data[i] != 0xE8) {
      i++, at++;
      continue;
    }
    uint8_t *operand = data + i + 1;
    int64_t relative = (int32_t)((uint32_t)operand[0] | (uint32_t)operand[1] << 8 |
                                 (uint32_t)operand[2] << 16 | (uint32_t)operand[3] << 24);
    if (relative >= -at && relative < size) {
      int64_t absolute = relative < size - at ? relative + at : relative - size;
      for (int b = 0; b < 4; b++) operand[b] = (uint8_t)((uint64_t)absolute >> (8 * b));
    }
    i += 5, at += 5;
  }
}

struct Frame {
  std::vector<uint8_t> bytes;  // as translated: what an uncompressed block holds
  std::vector<LzxItem> items;
  LzxCounts counts;
  uint32_t repeated[3];  // the parse's R0 R1 R2 after the frame
};

uint64_t WordBytes(uint64_t bits) { return (bits + 15) / 16 * 2; }
}  // namespace

struct LzxCompressor::State {
  explicit State(unsigned windowBits)
      : mainSymbols(kLzxLiterals + 8 * LzxSlots(windowBits)),
        finder(windowBits),
        parser(finder, windowBits) {}

  // What a block of frames [0, count) of pending would cost, in the cheapest type whose every
  // frame stays within kLzxFrameOverhead of its input.
  LzxBlockPlan Plan(size_t first, size_t count, const LzxTrees &previous) const;
  void Decide();
  void Emit(size_t count);
  void CompressFrame(const uint8_t *data, uint32_t n);

  const unsigned mainSymbols;
  LzxMatchFinder finder;
  LzxParser parser;
  FrameSink sink;
  uint64_t bytes = 0, taken = 0;
  std::vector<uint8_t> partial;  // the next frame's bytes as they arrive
  std::vector<Frame> pending;    // parsed, waiting for their block
  LzxTrees trees;                // the lengths the decoder holds
  bool headerWritten = false;
  std::vector<uint8_t> out;
  LzxBits bits{out};
};

LzxBlockPlan LzxCompressor::State::Plan(size_t first, size_t count,
                                        const LzxTrees &previous) const {
  LzxCounts counts;
  uint64_t length = 0;
  for (size_t f = first; f < first + count; f++) {
    counts.Add(pending[f].counts);
    length += pending[f].bytes.size();
  }
  const unsigned start = headerWritten || first > 0 ? 0 : kStreamHeaderBits;
  LzxBlockPlan stored;
  stored.type = kLzxBlockUncompressed;
  stored.symbolBits = start + UncompressedBits(length, start % 16);
  LzxBlockPlan coded = PlanCodedBlock(counts, mainSymbols, previous);
  coded.headerBits += start;
  if (coded.bits() >= stored.bits()) return stored;
  for (size_t f = first; f < first + count; f++) {
    uint64_t frameBits = SymbolBits(pending[f].counts, coded, mainSymbols);
    if (f == first) frameBits += coded.headerBits;
    if (WordBytes(frameBits) > pending[f].bytes.size() + kLzxFrameOverhead) return stored;
  }
  return coded;
}

// Joins the newest frame to the open block when one block costs no more than two, else
// writes the open block and starts the next with the newest frame.
void LzxCompressor::State::Decide() {
  const size_t open = pending.size() - 1;
  if (open == 0) return;
  if (open >= kMaxBlockFrames) return Emit(open);
  LzxBlockPlan joined = Plan(0, open + 1, trees);
  LzxBlockPlan alone = Plan(0, open, trees);
  LzxTrees after = trees;
  if (alone.type != kLzxBlockUncompressed) {
    memcpy(after.main, alone.trees.main, sizeof after.main);
    memcpy(after.length, alone.trees.length, sizeof after.length);
  }
  LzxBlockPlan next = Plan(open, 1, after);
  if (joined.bits() > alone.bits() + next.bits()) Emit(open);
}

void LzxCompressor::State::Emit(size_t count) {
  LzxBlockPlan plan = Plan(0, count, trees);
  uint32_t length = 0;
  for (size_t f = 0; f < count; f++) length += (uint32_t)pending[f].bytes.size();
  if (!headerWritten) {
    bits.Put(1, 1);
    bits.Put(kLzxTranslationSize >> 16, 16);
    bits.Put(kLzxTranslationSize & 0xFFFF, 16);
    headerWritten = true;
  }
  const bool stored = plan.type == kLzxBlockUncompressed;
  if (stored)
    WriteUncompressedHeader(bits, out, length, pending[count - 1].repeated);
  else
    WriteCodedHeader(bits, plan, length, mainSymbols, trees);
  LzxSymbolWriter writer(plan, mainSymbols);
  for (size_t f = 0; f < count; f++) {
    const Frame &frame = pending[f];
    if (stored) {
      out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
      if (f == count - 1 && (length & 1)) out.push_back(0);
    } else {
      writer.Write(bits, frame.items);
      bits.Align();
    }
    if (out.size() > frame.bytes.size() + kLzxFrameOverhead)
      throw std::logic_error("an LZX frame came out larger than planned");
    sink(out.data(), (uint32_t)out.size(), (uint32_t)frame.bytes.size());
    out.clear();
  }
  if (!stored) {
    memcpy(trees.main, plan.trees.main, sizeof trees.main);
    memcpy(trees.length, plan.trees.length, sizeof trees.length);
  }
  pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)count);
}

void LzxCompressor::State::CompressFrame(const uint8_t *data, uint32_t n) {
  const uint32_t start = finder.end();
  uint8_t *at = finder.Append(data, n);
  TranslateCalls(at, n, start);
  pending.emplace_back();
  Frame &frame = pending.back();
  frame.bytes.assign(at, at + n);
  parser.Parse(start, start + n, frame.items, frame.counts);
  memcpy(frame.repeated, parser.repeated(), sizeof frame.repeated);
  Decide();
}

LzxCompressor::LzxCompressor(unsigned windowBits) {
  if (windowBits < kLzxMinWindowBits || windowBits > kLzxMaxWindowBits)
    throw std::invalid_argument("an LZX window is 2^15 to 2^21 bytes");
  state_ = std::make_unique<State>(windowBits);
}

LzxCompressor::~LzxCompressor() = default;

void LzxCompressor::StartFolder(uint64_t bytes, FrameSink sink) {
  State &s = *state_;
  s.finder.Reset();
  s.parser.Reset();
  s.sink = std::move(sink);
  s.bytes = bytes;
  s.taken = 0;
  s.partial.clear();
  s.pending.clear();
  s.trees = LzxTrees();
  s.headerWritten = false;
}

void LzxCompressor::Add(const uint8_t *data, size_t n) {
  State &s = *state_;
  if (n > s.bytes - s.taken) throw std::logic_error("more bytes given than the folder holds");
  while (n > 0) {
    size_t take = std::min<size_t>(n, kLzxFrameSize - s.partial.size());
    s.partial.insert(s.partial.end(), data, data + take);
    data += take, n -= take;
    s.taken += take;
    if (s.partial.size() == kLzxFrameSize || s.taken == s.bytes) {
      s.CompressFrame(s.partial.data(), (uint32_t)s.partial.size());
      s.partial.clear();
    }
  }
}

void LzxCompressor::Finish() {
  State &s = *state_;
  if (s.taken != s.bytes) throw std::logic_error("fewer bytes given than the folder holds");
  if (!s.pending.empty()) s.Emit(s.pending.size());
}
