// The LZX format as cabinets carry it, in the numbers an encoder needs (libmspack's lzxd.c is the
// decoder they are checked against).
//
//   stream   1 bit: E8 translation on; if set, 32 bits of translation size (high 16 first)
//   block    3 bits type (1 verbatim, 2 aligned offset, 3 uncompressed), 24 bits of uncompressed
//            length (high 16 first); aligned: 8 x 3 bits of aligned-tree lengths; verbatim and
//            aligned: main tree 0..255, main tree 256.., length tree, each as a pretree (20 x 4
//            bits) and the length deltas coded with it; uncompressed: padding to 16 bits (1 to
//            16 bits, never 0), R0 R1 R2 as 32-bit little-endian, the bytes, a pad byte if odd
//   frame    every 32768 bytes of output; the bit stream is padded to 16 bits at its end; a block
//            may go on into the next frame, a match never does
//
// Bits are written into 16-bit little-endian words, the first bit in the word's top bit.
#ifndef SATCHEL_LZX_FORMAT_H
#define SATCHEL_LZX_FORMAT_H

#include <stdint.h>

constexpr uint32_t kLzxFrameSize = 32768;
constexpr unsigned kLzxMinWindowBits = 15, kLzxMaxWindowBits = 21;
constexpr unsigned kLzxMinMatch = 2, kLzxMaxMatch = 257;
constexpr unsigned kLzxLiterals = 256;
constexpr unsigned kLzxPrimaryLengths = 7;  // length headers 0..6 in the main symbol, 7: more
constexpr unsigned kLzxLengthSymbols = 249;
constexpr unsigned kLzxPretreeSymbols = 20;
constexpr unsigned kLzxAlignedSymbols = 8;
constexpr unsigned kLzxMaxSlots = 50;  // of a 2 MiB window
constexpr unsigned kLzxMainSymbols = kLzxLiterals + 8 * kLzxMaxSlots;
constexpr unsigned kLzxMaxCodeLength = 16, kLzxMaxPretreeLength = 15, kLzxMaxAlignedLength = 7;
constexpr unsigned kLzxBlockVerbatim = 1, kLzxBlockAligned = 2, kLzxBlockUncompressed = 3;
// What Microsoft's cabinet tools write as the translation size; call targets are rewritten
// relative to it, and any value does as long as the decoder reads the same.
constexpr uint32_t kLzxTranslationSize = 12000000;
// Translation covers frames whose start is within the first 1 GiB (32768 frames), each frame but
// its last 10 bytes, and frames longer than 10 bytes.
constexpr uint32_t kLzxTranslatedFrames = 32768;
constexpr uint32_t kLzxUntranslatedTail = 10;
// The most a frame's output exceeds its input: an uncompressed block started in it (stream
// header 33 bits, block header 27, padding to 64 bits: 8 bytes), R0 R1 R2 (12) and a pad byte.
constexpr uint32_t kLzxFrameOverhead = 24;
// The cabinet folder type of LZX: 3, with the window's power of two in bits 8..12.
constexpr uint16_t LzxFolderType(unsigned windowBits) { return (uint16_t)(3 | (windowBits << 8)); }

// Position slots: an offset o is sent as o + 2 (0..2 are the repeated offsets R0 R1 R2) split
// into a slot and extra bits. The window sizes 2^15..2^21 take 30, 32, 34, 36, 38, 42, 50 slots.
constexpr unsigned LzxExtraBits(unsigned slot) {
  return slot < 4 ? 0 : (slot < 36 ? slot / 2 - 1 : 17);
}
constexpr uint32_t LzxSlotBase(unsigned slot) {
  return slot < 36 ? (slot < 4 ? slot : (uint32_t)(2 + (slot & 1)) << (slot / 2 - 1))
                   : 262144 + ((uint32_t)(slot - 36) << 17);
}
constexpr unsigned LzxSlots(unsigned windowBits) {
  return windowBits == 21 ? 50 : (windowBits == 20 ? 42 : 2 * windowBits);
}
// The slot of a formatted offset (offset + 2, at least 3).
inline unsigned LzxSlotOf(uint32_t formatted) {
  if (formatted >= 262144) return 36 + ((formatted - 262144) >> 17);
  if (formatted < 4) return formatted;
  unsigned top = 31 - (unsigned)__builtin_clz(formatted);
  return 2 * top + ((formatted >> (top - 1)) & 1);
}

#endif
