// Feeds arbitrary bytes to the readers a package goes through, in the order the stub uses them:
// the image end from the section table, the settings length, the unscrambled block, its records.
// Run with AddressSanitizer, a read past the input is a crash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "package_format.h"
#include "pe_image.h"
#include "scramble.h"
#include "settings_block.h"
#include "text_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  uint32_t n = (uint32_t)size;
  uint32_t end = PeImageEndOfBuffer(data, n);
  // Without a usable image the bytes themselves are taken as the settings length and block.
  if (end >= n) end = 0;
  if (n - end < 4) return 0;
  uint32_t length = GetU32(data + end);
  if (length > n - end - 4) length = n - end - 4;
  uint8_t *block = (uint8_t *)malloc(length ? length : 1);
  memcpy(block, data + end + 4, length);
  UnscrambleBlock(block, length);
  BlockHeader header;
  if (ReadBlockHeader(block, length, &header) == kBlockOk && CheckBlock(block, length) == kBlockOk) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < header.segmentCount; i++) total += SegmentSizeAt(&header, i);
    uint32_t offset = header.recordsOffset;
    SettingsRecord record;
    while (NextRecord(block, length, &offset, &record) > 0) {
      if (RecordKindOf(record.tag) == kKindText) free(CopyText(record.data, record.length));
      (void)RecordNameOf(record.tag);
    }
    (void)total;
  }
  free(block);
  return 0;
}
