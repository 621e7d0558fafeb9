/*
 * Parses and builds the settings block: signature, one-byte segment count, table of sizes, then
 * tagged records up to the end. ReadBlockHeader comes first, since its recordsOffset starts the
 * cursor that NextRecord advances; CheckBlock makes the same walk and keeps nothing. The pointers
 * handed out lead into the caller's block, which must outlive them.
 */
#include "settings_block.h"

#include <string.h>

#include "package_format.h"

BlockStatus ReadBlockHeader(const uint8_t *block, uint32_t length, BlockHeader *header) {
  // The signature is compared before the full header length is required, so a short block with
  // wrong leading bytes reports a bad signature, not truncation.
  if (length < kBlockSignatureSize) return kBlockTruncated;
  if (memcmp(block, kBlockSignature, kBlockSignatureSize) != 0) return kBlockBadSignature;
  if (length < kBlockHeaderSize) return kBlockTruncated;
  uint32_t count = block[3];
  // count is at most 255, so the table size cannot overflow.
  if (length - kBlockHeaderSize < count * 4) return kBlockTruncated;
  header->segmentCount = count;
  header->segmentTable = block + kBlockHeaderSize;
  header->recordsOffset = kBlockHeaderSize + count * 4;
  return kBlockOk;
}

uint32_t SegmentSizeAt(const BlockHeader *header, uint32_t i) {
  return GetU32(header->segmentTable + 4 * i);
}

int NextRecord(const uint8_t *block, uint32_t length, uint32_t *offset, SettingsRecord *record) {
  uint32_t at = *offset;
  if (at >= length) return 0;
  uint32_t left = length - at;
  uint8_t tag = block[at];
  record->tag = tag;
  if (tag & kByteRecordBit) {
    if (left < 2) return -1;
    record->value = block[at + 1];
    record->data = 0;
    record->length = 0;
    *offset = at + 2;
    return 1;
  }
  if (left < 3) return -1;
  uint32_t n = GetU16(block + at + 1);
  // Compared by subtraction, which cannot wrap because left is at least 3. With left = 10, a data
  // length of 7 fits and 8 does not.
  if (left - 3 < n) return -1;
  record->value = 0;
  record->data = block + at + 3;
  record->length = n;
  *offset = at + 3 + n;
  return 1;
}

BlockStatus CheckBlock(const uint8_t *block, uint32_t length) {
  BlockHeader header;
  BlockStatus status = ReadBlockHeader(block, length, &header);
  if (status != kBlockOk) return status;
  uint32_t offset = header.recordsOffset;
  SettingsRecord record;
  int r;
  // The body is empty because NextRecord's own bounds checks are the test.
  while ((r = NextRecord(block, length, &offset, &record)) > 0) {
  }
  return r < 0 ? kBlockRecordOverrun : kBlockOk;
}

static uint32_t Fits(uint8_t *out, uint32_t capacity, uint32_t need) {
  return (out != 0 && capacity >= need) ? 1 : 0;
}

uint32_t PutBlockHeader(uint8_t *out, uint32_t capacity, const uint32_t *sizes, uint32_t count) {
  if (count > kMaxSegments) return 0;
  uint32_t need = kBlockHeaderSize + 4 * count;
  if (Fits(out, capacity, need)) {
    memcpy(out, kBlockSignature, kBlockSignatureSize);
    out[3] = (uint8_t)count;
    for (uint32_t i = 0; i < count; i++) PutU32(out + kBlockHeaderSize + 4 * i, sizes[i]);
  }
  return need;
}

uint32_t PutDataRecord(uint8_t *out, uint32_t capacity, uint8_t tag, const void *data,
                       uint32_t length) {
  // A tag with the byte-record bit would be read back as a two-byte record, putting the reader out
  // of step with what follows.
  if ((tag & kByteRecordBit) || length > kMaxRecordData) return 0;
  uint32_t need = 3 + length;
  if (Fits(out, capacity, need)) {
    out[0] = tag;
    PutU16(out + 1, (uint16_t)length);
    // Skipped for an empty record, whose data may be null.
    if (length) memcpy(out + 3, data, length);
  }
  return need;
}

uint32_t PutByteRecord(uint8_t *out, uint32_t capacity, uint8_t tag, uint8_t value) {
  if (!(tag & kByteRecordBit)) return 0;
  if (Fits(out, capacity, 2)) {
    out[0] = tag;
    out[1] = value;
  }
  return 2;
}
