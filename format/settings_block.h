// Reading and writing the records of an unscrambled settings block, bounds-checked: a damaged block
// is reported, never read past its end.
#ifndef SATCHEL_FORMAT_SETTINGS_BLOCK_H
#define SATCHEL_FORMAT_SETTINGS_BLOCK_H

#include <stdint.h>

enum BlockStatus {
  kBlockOk = 0,
  kBlockBadSignature,   // the first three bytes are not the block signature
  kBlockTruncated,      // shorter than its signature, count and segment table
  kBlockRecordOverrun,  // a record runs past the end of the block
};

struct BlockHeader {
  uint32_t segmentCount;
  const uint8_t *segmentTable;  // segmentCount little-endian 32-bit sizes, inside the block
  uint32_t recordsOffset;       // where the first record starts
};

struct SettingsRecord {
  uint8_t tag;
  uint8_t value;        // byte records (tag >= 128)
  const uint8_t *data;  // data records (tag < 128): points into the block
  uint32_t length;
};

// Checks the signature and that the segment table fits inside the block.
BlockStatus ReadBlockHeader(const uint8_t *block, uint32_t length, BlockHeader *header);

// Size of segment i (0-based) of a header that ReadBlockHeader accepted.
uint32_t SegmentSizeAt(const BlockHeader *header, uint32_t i);

// Reads the record at *offset and moves *offset past it. Returns 1 for a record, 0 at the end of
// the block, -1 when the record runs past the end (offset is left unchanged then).
int NextRecord(const uint8_t *block, uint32_t length, uint32_t *offset, SettingsRecord *record);

// Walks the whole block: kBlockOk only when the header and every record lie inside it.
BlockStatus CheckBlock(const uint8_t *block, uint32_t length);

// Writers for the package builder. Each returns the bytes the item needs; it writes them only when
// out is not null and capacity is enough, so a first call with out = 0 measures.
uint32_t PutBlockHeader(uint8_t *out, uint32_t capacity, const uint32_t *sizes, uint32_t count);
uint32_t PutDataRecord(uint8_t *out, uint32_t capacity, uint8_t tag, const void *data,
                       uint32_t length);
uint32_t PutByteRecord(uint8_t *out, uint32_t capacity, uint8_t tag, uint8_t value);

#endif
