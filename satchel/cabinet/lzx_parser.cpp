#include "lzx_parser.h"

#include <algorithm>

#include "huffman_lengths.h"

namespace {
// Search effort: positions walked on a hash chain, and the length that ends a search (and the
// lazy look one byte on) at once. Fixed, so that every run gives the same bytes.
constexpr unsigned kChain = 32;
constexpr uint32_t kNice = 48;
// Through bytes that find no match (compressed media, say) the search steps further the longer
// the run: a literal run of kSkipAfter bytes searches every other byte, and so on up to every
// kMaxStep bytes; a match brings the step back to 1. Skipped positions are not filed either,
// which is most of the time on such data: every filing and every search touches memory at
// random across the window.
constexpr uint32_t kSkipAfter = 64, kSkipGrowth = 32, kMaxStep = 8;
// Bits of a symbol the previous frame did not use (it costs a change of the tree too).
constexpr int32_t kUnusedBits = 12;
}  // namespace

LzxParser::LzxParser(LzxMatchFinder &finder, unsigned windowBits)
    : finder_(finder), mainSymbols_(kLzxLiterals + 8 * LzxSlots(windowBits)) {
  Reset();
}

void LzxParser::Reset() {
  repeated_[0] = repeated_[1] = repeated_[2] = 1;
  // Before any statistics: literals of 8 bits, match symbols of 8, lengths of 6.
  std::fill(main_, main_ + kLzxLiterals, 8 * 16);
  std::fill(main_ + kLzxLiterals, main_ + kLzxMainSymbols, 8 * 16);
  std::fill(length_, length_ + kLzxLengthSymbols, 6 * 16);
  averageLiteral_ = 8 * 16;
}

void LzxParser::Learn(const LzxCounts &counts) {
  uint8_t main[kLzxMainSymbols] = {}, length[kLzxLengthSymbols] = {};
  HuffmanLengths(counts.main, mainSymbols_, kLzxMaxCodeLength, main);
  HuffmanLengths(counts.length, kLzxLengthSymbols, kLzxMaxCodeLength, length);
  uint64_t literals = 0, literalBits = 0;
  for (unsigned s = 0; s < mainSymbols_; s++) {
    main_[s] = 16 * (main[s] ? main[s] : kUnusedBits);
    if (s < kLzxLiterals) {
      literals += counts.main[s];
      literalBits += (uint64_t)counts.main[s] * main[s];
    }
  }
  for (unsigned s = 0; s < kLzxLengthSymbols; s++)
    length_[s] = 16 * (length[s] ? length[s] : kUnusedBits);
  averageLiteral_ = literals ? (int32_t)(16 * literalBits / literals) : 8 * 16;
}

int32_t LzxParser::Gain(uint32_t length, uint32_t offset, int repeat) const {
  unsigned slot = repeat >= 0 ? (unsigned)repeat : LzxSlotOf(offset + 2);
  unsigned header = std::min(length - kLzxMinMatch, kLzxPrimaryLengths);
  int32_t cost = main_[kLzxLiterals + 8 * slot + header] + 16 * (int32_t)LzxExtraBits(slot);
  if (header == kLzxPrimaryLengths) cost += length_[length - kLzxMinMatch - kLzxPrimaryLengths];
  return (int32_t)length * averageLiteral_ - cost;
}

LzxParser::Choice LzxParser::Best(uint32_t position, uint32_t limit) {
  Choice best;
  auto consider = [&](uint32_t length, uint32_t offset, int repeat) {
    int32_t gain = Gain(length, offset, repeat);
    if (gain > best.gain) best = Choice{length, offset, repeat, gain};
  };
  for (int r = 0; r < 3; r++) {
    if (repeated_[r] > position) continue;
    uint32_t length = finder_.Length(position, repeated_[r], limit);
    if (length >= kLzxMinMatch) consider(length, repeated_[r], r);
  }
  finder_.Search(position, limit, kChain, kNice, [&](uint32_t length, uint32_t offset) {
    int repeat = -1;
    for (int r = 0; r < 3; r++)
      if (repeated_[r] == offset) repeat = r;
    consider(length, offset, repeat);
  });
  return best;
}

LzxItem LzxParser::Match(const Choice &choice) {
  LzxItem item{};
  unsigned slot;
  if (choice.repeat >= 0) {
    slot = (unsigned)choice.repeat;
    // R1 and R2 trade places with R0 when used; R0 stays.
    std::swap(repeated_[0], repeated_[slot]);
  } else {
    uint32_t formatted = choice.offset + 2;
    slot = LzxSlotOf(formatted);
    item.footer = formatted - LzxSlotBase(slot);
    item.extra = (uint8_t)LzxExtraBits(slot);
    repeated_[2] = repeated_[1];
    repeated_[1] = repeated_[0];
    repeated_[0] = choice.offset;
  }
  unsigned header = std::min(choice.length - kLzxMinMatch, kLzxPrimaryLengths);
  item.main = (uint16_t)(kLzxLiterals + 8 * slot + header);
  item.length = header == kLzxPrimaryLengths
                    ? (uint16_t)(choice.length - kLzxMinMatch - kLzxPrimaryLengths)
                    : kLzxNoLength;
  return item;
}

void LzxParser::Parse(uint32_t start, uint32_t end, std::vector<LzxItem> &items,
                      LzxCounts &counts) {
  LzxCounts frame;
  auto literal = [&](uint32_t at) {
    LzxItem item{*finder_.At(at), kLzxNoLength, 0, 0};
    items.push_back(item);
    frame.Count(item);
  };
  auto limitAt = [&](uint32_t at) { return std::min(end - at, kLzxMaxMatch); };
  uint32_t position = start, misses = 0;
  Choice current = Best(position, limitAt(position));
  while (position < end) {
    if (current.length == 0) {
      uint32_t step =
          misses < kSkipAfter ? 1 : std::min(kMaxStep, 1 + (misses - kSkipAfter) / kSkipGrowth);
      step = std::min(step, end - position);
      for (uint32_t i = 0; i < step; i++) literal(position++);
      misses += step;
      if (position < end) {
        finder_.SkipTo(position);
        current = Best(position, limitAt(position));
      }
      continue;
    }
    misses = 0;
    if (current.length < kNice && position + 1 < end) {
      Choice next = Best(position + 1, limitAt(position + 1));
      int32_t literalGain = averageLiteral_ - main_[*finder_.At(position)];
      if (next.gain + literalGain > current.gain) {
        literal(position++);
        current = next;
        continue;
      }
    }
    LzxItem item = Match(current);
    items.push_back(item);
    frame.Count(item);
    position += current.length;
    finder_.Insert(position - 1);
    if (position < end) current = Best(position, limitAt(position));
  }
  counts.Add(frame);
  Learn(frame);
}
