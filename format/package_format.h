// The Satchel package format: the values and the layout that the stub and the package tool share.
// Changing any value here breaks every package ever built.
//
//   offset        size   field
//   ------------  -----  --------------------------------------------------------------------
//   0             E      the stub's PE image; E = PointerToRawData of the first section plus
//                        the SizeOfRawData of every section (PeImageEnd)
//   E             4      settings length L, unsigned 32-bit little-endian
//   E + 4         L      settings block, scrambled (RollingXor, then FlipNibbles)
//   E + 4 + L     s1     segment 1: a cabinet, enciphered when the package has a password
//   ...           sk     segments 2 .. N back to back, in the order of the segment table
//
//   settings block, unscrambled:
//   0             3      block signature "SAT"
//   3             1      segment count N (0 .. 255)
//   4             4N     segment sizes, unsigned 32-bit little-endian each
//   4 + 4N        ..L    records: tag >= 128: tag, value byte (2 bytes)
//                                 tag <  128: tag, 16-bit LE length n, n data bytes (3 + n)
//
// Plain portable C++: no <windows.h>, no STL, no exceptions, so the fuzzers and the package tool
// link the very code the stub runs.
#ifndef SATCHEL_FORMAT_PACKAGE_FORMAT_H
#define SATCHEL_FORMAT_PACKAGE_FORMAT_H

#include <stdint.h>

// Block signature: the first three bytes of an unscrambled settings block.
constexpr uint8_t kBlockSignature[3] = {0x53, 0x41, 0x54};  // "SAT"
constexpr uint32_t kBlockSignatureSize = 3;
constexpr uint32_t kBlockHeaderSize = 4;  // signature and segment count
constexpr uint32_t kMaxSegments = 255;

// RollingXor key: runs from kKeyFirst to kKeyLast and wraps back to kKeyFirst.
constexpr uint8_t kKeyFirst = 0x17;
constexpr uint8_t kKeyLast = 0xE9;

// Segment cipher: key byte i = password byte i XOR kSegmentKeyMask[i mod 4].
constexpr uint8_t kSegmentKeyMask[4] = {0x3A, 0x95, 0xC6, 0x5F};
constexpr uint32_t kSegmentKeyMaskSize = 4;

// FoldDigest: byte i of the CRC is shifted within the byte, then XORed with a constant.
// A positive shift is to the left, a negative one to the right.
constexpr int kFoldShift[4] = {1, -2, 3, -1};
constexpr uint8_t kFoldXor[4] = {0x6B, 0xD4, 0x1F, 0xA2};

// Rich-text signature: a welcome text that starts with it is shown as rich text.
constexpr uint8_t kRichTextSignature[6] = {'{', '\\', 'r', 't', 'f', '1'};

// SZDD signature of side files compressed by Microsoft's COMPRESS.
constexpr uint8_t kSzddSignature[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

// Extension hooks: undecorated __cdecl exports returning int.
#define SATCHEL_HOOK_START "SatchelStart"
#define SATCHEL_HOOK_FILE "SatchelFile"
#define SATCHEL_HOOK_END "SatchelEnd"
constexpr uint8_t kHookStart = 1, kHookFile = 2, kHookEnd = 4;

// Record tags. Tags 0, 18..147 and 153..255 have no meaning and are skipped.
enum RecordTag : uint8_t {
  kTagStartQuestion = 1,
  kTagInfoText = 2,
  kTagSummaryDetail2 = 3,
  kTagTitle = 4,
  kTagSummaryDetail1 = 5,
  kTagSummaryDetail4 = 6,
  kTagRunCommand = 7,
  kTagRunArguments = 8,
  kTagTargetFolder = 9,
  kTagSummaryDetail3 = 10,
  kTagSummaryDetail6 = 11,
  kTagPasswordDigest = 12,
  kTagKeepFolders = 13,
  kTagExtensionLibrary = 14,
  kTagLanguageFile = 15,
  kTagWelcomeText = 16,
  kTagSummaryDetail5 = 17,
  kTagRunShowMode = 148,
  kTagOptionFlags = 149,
  kTagVersionNumber = 150,
  kTagSummaryChoice = 151,
  kTagExtensionHooks = 152,
};

constexpr uint8_t kByteRecordBit = 0x80;
constexpr uint32_t kMaxRecordData = 0xFFFF;

// OptionFlags bits.
constexpr uint8_t kOptionKeepFolders = 1, kOptionNoWelcome = 2;

// Kinds of record, for readers that print or check them.
enum RecordKind { kKindNone, kKindText, kKindFile, kKindByte };

// The kind and name of a tag; kKindNone and "" for tags of no meaning.
RecordKind RecordKindOf(uint8_t tag);
const char *RecordNameOf(uint8_t tag);

// Little-endian helpers.
inline uint32_t GetU32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint16_t GetU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline void PutU32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline void PutU16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

#endif
